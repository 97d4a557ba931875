-- The role of the clerks who keep the contracts' unit splits, allowed what
-- the module does and no more:
--   * read the companies, employees, contracts and units (GN_EMPRE,
--     BI_EMPLE, NM_CONTR, NM_CUDIS) and every split and note;
--   * insert and delete splits (NM_UNDIE) and change only their percentage
--     (POR_UNDI), never the audit columns or the key; the database writes
--     the audit columns of an insertion itself (pg-audit.sql);
--   * add notes (RR_NOTAS) in their own login name only (row-level security
--     on NOT_USUA against session_user), never change or remove one;
--   * read the history of the splits' changes (RR_HIST_UNDIE), which the
--     database writes itself for every change, whoever makes it
--     (pg-audit.sql, which this script runs); never add, change or remove a
--     row of it (the script makes the table in a database made before it
--     existed);
--   * no table locks beyond what these statements take, no objects of their
--     own in the schema, no temporary tables and no large objects, and waits
--     bounded as the program bounds its own.
-- A table-level DELETE privilege would let a clerk lock the whole table
-- (LOCK TABLE ... ACCESS EXCLUSIVE), so clerks delete splits through a view
-- in a schema of their own, <schema>_clerk, which a trigger deletes
-- through by key; their search path puts it first.
--
-- What a clerk can still do, as any role that may change rows: hold locks
-- for as long as she stays connected. SELECT ... FOR UPDATE on splits, an
-- open transaction that changed some, or the module's advisory locks
-- (pg_advisory_lock) make other clerks' saves of those contracts wait and,
-- after the 5 s lock timeout, fail with a message that names her. She may
-- also lift her own session's timeouts (SET lock_timeout, statement_timeout,
-- idle_in_transaction_session_timeout: these are every user's to set); the
-- role's defaults below end a transaction left idle after 60 s. The owner
-- ends such a session as a superuser or a member of pg_signal_backend:
--   SELECT pid, usename, state, xact_start FROM pg_stat_activity WHERE usename = 'ana';
--   SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'ana';
-- Taking large objects from PUBLIC needs a superuser: run by the owner
-- alone, the script says so and leaves them.
--
-- Run it as the owner of the tables, with the schema that holds them first
-- in the search path, with psql from this folder (it includes pg-audit.sql):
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
    -- Nor temporary tables or large objects of their own, which outlive
    -- nothing the program does and are nobody's to read. Only the
    -- database's owner may revoke TEMP, and only a superuser the large
    -- objects' functions: run by another, the script says what is left.
    EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC', current_database());
    IF has_database_privilege('rrhh_clerk', current_database(), 'TEMPORARY') THEN
        RAISE NOTICE 'rrhh_clerk may still create temporary tables: the owner of database % '
                     'must run REVOKE TEMPORARY ON DATABASE % FROM PUBLIC',
                     current_database(), current_database();
    END IF;
    REVOKE EXECUTE ON FUNCTION pg_catalog.lo_create(oid), pg_catalog.lo_creat(integer),
        pg_catalog.lo_from_bytea(oid, bytea) FROM PUBLIC;
    IF has_function_privilege('rrhh_clerk', 'pg_catalog.lo_create(oid)', 'EXECUTE') THEN
        RAISE NOTICE 'rrhh_clerk may still create large objects: a superuser must run this '
                     'script, or REVOKE EXECUTE ON FUNCTION lo_create(oid), lo_creat(integer), '
                     'lo_from_bytea(oid, bytea) FROM PUBLIC';
    END IF;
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
    -- login name only (SET ROLE changes current_user, not session_user).
    EXECUTE format('GRANT SELECT, INSERT ON %I.rr_notas TO rrhh_clerk', data_schema);
    EXECUTE format('ALTER TABLE %I.rr_notas ENABLE ROW LEVEL SECURITY', data_schema);
    EXECUTE format('DROP POLICY IF EXISTS rrhh_clerk_leer ON %I.rr_notas', data_schema);
    EXECUTE format('CREATE POLICY rrhh_clerk_leer ON %I.rr_notas FOR SELECT TO rrhh_clerk '
                   'USING (true)', data_schema);
    EXECUTE format('DROP POLICY IF EXISTS rrhh_clerk_escribir ON %I.rr_notas', data_schema);
    EXECUTE format('CREATE POLICY rrhh_clerk_escribir ON %I.rr_notas FOR INSERT TO rrhh_clerk '
                   'WITH CHECK (not_usua = session_user)', data_schema);

    -- The history of the splits' changes: every clerk reads it; the
    -- database writes it (pg-audit.sql) and numbers its rows, and nobody but
    -- the owner adds, changes or removes one. The same table the program
    -- makes.
    EXECUTE format($t$
        CREATE TABLE IF NOT EXISTS %I.rr_hist_undie (
            his_secu INTEGER GENERATED ALWAYS AS IDENTITY NOT NULL,
            cod_empr SMALLINT NOT NULL,
            cod_empl DOUBLE PRECISION NOT NULL,
            nro_cont VARCHAR(12) NOT NULL,
            cod_undi INTEGER NOT NULL,
            por_ante DOUBLE PRECISION,
            por_nuev DOUBLE PRECISION,
            his_tipo CHAR(1) NOT NULL,
            his_usua VARCHAR(64) NOT NULL,
            his_hora TIMESTAMP NOT NULL,
            CONSTRAINT pk_rr_hist_undie PRIMARY KEY (his_secu)
        ) $t$, data_schema);
    EXECUTE format('CREATE INDEX IF NOT EXISTS ix_rr_hist_undie_cont ON %I.rr_hist_undie '
                   '(cod_empr, cod_empl, nro_cont)', data_schema);
    EXECUTE format('REVOKE ALL ON %I.rr_hist_undie FROM rrhh_clerk', data_schema);
    EXECUTE format('GRANT SELECT ON %I.rr_hist_undie TO rrhh_clerk', data_schema);

    -- Settings of a group role do not reach its members: each clerk gets
    -- them, in this database. The waits are the program's own; the program
    -- never leaves a transaction idle, a session at psql may.
    EXECUTE format('ALTER ROLE rrhh_clerk SET lock_timeout = %L', '5s');
    EXECUTE format('ALTER ROLE rrhh_clerk SET statement_timeout = %L', '60s');
    EXECUTE format('ALTER ROLE rrhh_clerk SET idle_in_transaction_session_timeout = %L', '60s');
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
                  AND starts_with(c.setting, 'search_path='))
    LOOP
        BEGIN
            EXECUTE format('ALTER ROLE %I IN DATABASE %I SET search_path = %I, %I',
                           member.rolname, current_database(), clerk_schema, data_schema);
            EXECUTE format('ALTER ROLE %I IN DATABASE %I SET lock_timeout = %L', member.rolname,
                           current_database(), '5s');
            EXECUTE format('ALTER ROLE %I IN DATABASE %I SET statement_timeout = %L',
                           member.rolname, current_database(), '60s');
            EXECUTE format('ALTER ROLE %I IN DATABASE %I SET '
                           'idle_in_transaction_session_timeout = %L',
                           member.rolname, current_database(), '60s');
        EXCEPTION
            -- A clerk removed while the script runs needs nothing.
            WHEN undefined_object THEN NULL;
        END;
    END LOOP;
END
$$;

-- The database's own evidence: the history and the audit columns written by
-- triggers of the owner, and the checks and keys of the splits.
\ir pg-audit.sql
