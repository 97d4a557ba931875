-- The role of the clerks who keep the contracts' unit splits, allowed what
-- the module does and no more:
--   * read the companies, employees, contracts and units (GN_EMPRE,
--     BI_EMPLE, NM_CONTR, NM_CUDIS) and every split and note;
--   * insert and delete splits (NM_UNDIE) and change only their percentage
--     (POR_UNDI), never the audit columns or the key;
--   * add notes (RR_NOTAS) in their own name only (row-level security on
--     NOT_USUA), never change or remove one;
--   * no table locks beyond what these statements take, no objects of their
--     own in the schema, and waits bounded as the program bounds its own.
-- A table-level DELETE privilege would let a clerk lock the whole table
-- (LOCK TABLE ... ACCESS EXCLUSIVE), so clerks delete splits through a view
-- in a schema of their own, <schema>_clerk, which a trigger deletes
-- through by key; their search path puts it first.
--
-- Run it as the owner of the tables, with the schema that holds them first
-- in the search path:
--   psql -v ON_ERROR_STOP=1 "postgresql:///nomina" -f scripts/pg-clerk-role.sql
-- Then give each clerk a login role of their own inside it, and run the
-- script again: it gives every member of rrhh_clerk who has no search path
-- in this database yet the clerks' settings (search path and timeouts).
--   CREATE ROLE ana LOGIN IN ROLE rrhh_clerk;  \password ana
-- The script can be run again; it only ever grants these privileges.

DO $$
DECLARE
    data_schema text := current_schema();
    clerk_schema text := current_schema() || '_clerk';
    member record;
BEGIN
    -- One run at a time: the role and its settings are the cluster's.
    PERFORM pg_advisory_xact_lock(hashtext('rrhh_clerk'));
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'rrhh_clerk') THEN
        CREATE ROLE rrhh_clerk NOLOGIN;
    END IF;

    -- Nobody but the owner makes objects where the data lives (PUBLIC may
    -- create in "public" on a database made before PostgreSQL 15).
    EXECUTE format('REVOKE CREATE ON SCHEMA %I FROM PUBLIC', data_schema);
    EXECUTE format('GRANT USAGE ON SCHEMA %I TO rrhh_clerk', data_schema);

    EXECUTE format('CREATE SCHEMA IF NOT EXISTS %I', clerk_schema);
    EXECUTE format('REVOKE ALL ON SCHEMA %I FROM PUBLIC', clerk_schema);
    EXECUTE format('GRANT USAGE ON SCHEMA %I TO rrhh_clerk', clerk_schema);

    EXECUTE format('REVOKE ALL ON %1$I.nm_contr, %1$I.nm_cudis, %1$I.bi_emple, %1$I.gn_empre, '
                   '%1$I.nm_undie, %1$I.rr_notas FROM rrhh_clerk', data_schema);
    EXECUTE format('GRANT SELECT ON %1$I.nm_contr, %1$I.nm_cudis, %1$I.bi_emple, %1$I.gn_empre '
                   'TO rrhh_clerk', data_schema);

    -- The splits: read, insert and change the percentage as the clerk
    -- (column privileges give no table lock), delete through the view.
    EXECUTE format('GRANT SELECT, INSERT, UPDATE (por_undi) ON %I.nm_undie TO rrhh_clerk',
                   data_schema);
    EXECUTE format('CREATE OR REPLACE VIEW %I.nm_undie WITH (security_invoker = true) AS '
                   'SELECT * FROM %I.nm_undie', clerk_schema, data_schema);
    EXECUTE format('REVOKE ALL ON %I.nm_undie FROM PUBLIC', clerk_schema);
    EXECUTE format('GRANT SELECT, INSERT, UPDATE (por_undi), DELETE ON %I.nm_undie TO rrhh_clerk',
                   clerk_schema);
    -- Runs as the owner, on the one row by its key; names everything it
    -- uses in full.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION %1$I.nm_undie_borrar() RETURNS trigger
        LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $b$
        BEGIN
            DELETE FROM %2$I.nm_undie
             WHERE cod_empr = OLD.cod_empr AND cod_empl = OLD.cod_empl
               AND nro_cont = OLD.nro_cont AND cod_undi = OLD.cod_undi;
            IF FOUND THEN
                RETURN OLD;
            END IF;
            RETURN NULL;
        END
        $b$ $f$, clerk_schema, data_schema);
    EXECUTE format('REVOKE ALL ON FUNCTION %I.nm_undie_borrar() FROM PUBLIC', clerk_schema);
    EXECUTE format('DROP TRIGGER IF EXISTS nm_undie_borrar ON %I.nm_undie', clerk_schema);
    EXECUTE format('CREATE TRIGGER nm_undie_borrar INSTEAD OF DELETE ON %1$I.nm_undie '
                   'FOR EACH ROW EXECUTE FUNCTION %1$I.nm_undie_borrar()', clerk_schema);

    -- The notes: every clerk reads all of them and adds notes in their own
    -- name only.
    EXECUTE format('GRANT SELECT, INSERT ON %I.rr_notas TO rrhh_clerk', data_schema);
    EXECUTE format('ALTER TABLE %I.rr_notas ENABLE ROW LEVEL SECURITY', data_schema);
    EXECUTE format('DROP POLICY IF EXISTS rrhh_clerk_leer ON %I.rr_notas', data_schema);
    EXECUTE format('CREATE POLICY rrhh_clerk_leer ON %I.rr_notas FOR SELECT TO rrhh_clerk '
                   'USING (true)', data_schema);
    EXECUTE format('DROP POLICY IF EXISTS rrhh_clerk_escribir ON %I.rr_notas', data_schema);
    EXECUTE format('CREATE POLICY rrhh_clerk_escribir ON %I.rr_notas FOR INSERT TO rrhh_clerk '
                   'WITH CHECK (not_usua = current_user)', data_schema);

    -- Settings of a group role do not reach its members: each clerk gets
    -- them, in this database. The waits are the program's own.
    EXECUTE format('ALTER ROLE rrhh_clerk SET lock_timeout = %L', '5s');
    EXECUTE format('ALTER ROLE rrhh_clerk SET statement_timeout = %L', '60s');
    -- Those who have a search path here already keep it: they may belong
    -- to another schema of the same database.
    FOR member IN
        SELECT r.rolname FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.member
         WHERE m.roleid = 'rrhh_clerk'::regrole
           AND NOT EXISTS (
               SELECT 1 FROM pg_db_role_setting s, unnest(s.setconfig) AS c(setting)
                WHERE s.setrole = r.oid
                  AND s.setdatabase = (SELECT oid FROM pg_database
                                        WHERE datname = current_database())
                  AND c.setting LIKE 'search\_path=%')
    LOOP
        BEGIN
            EXECUTE format('ALTER ROLE %I IN DATABASE %I SET search_path = %I, %I',
                           member.rolname, current_database(), clerk_schema, data_schema);
            EXECUTE format('ALTER ROLE %I IN DATABASE %I SET lock_timeout = %L', member.rolname,
                           current_database(), '5s');
            EXECUTE format('ALTER ROLE %I IN DATABASE %I SET statement_timeout = %L',
                           member.rolname, current_database(), '60s');
        EXCEPTION
            -- A clerk removed while the script runs needs nothing.
            WHEN undefined_object THEN NULL;
        END;
    END LOOP;
END
$$;
