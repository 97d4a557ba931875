-- The rules by which a PostgreSQL database of the payroll module keeps its
-- own evidence, whoever changes a split and however (the program, psql, the
-- clerks' view):
--   * every insertion, change of percentage and removal of a row of
--     NM_UNDIE adds one row to RR_HIST_UNDIE (a change of a row's key, which
--     only the owner may make, adds a removal and an insertion), in the name
--     of the session's login role (session_user: SET ROLE changes nothing)
--     and at the transaction's time;
--   * an inserted split takes its audit columns from the database: ACT_USUA
--     the login role (its first 8 characters, as the program cuts a user
--     code), ACT_HORA the transaction's time, ACT_ESTA 'A'. The owner of the
--     tables, who may change anything anyway, keeps what it sends, so that
--     rows loaded from elsewhere keep their own;
--   * HIS_TIPO is A, M or E;
--   * a split names a contract of NM_CONTR and a unit of NM_CUDIS of the
--     same company, so a contract or a unit that still has splits cannot be
--     removed. Rows stored before that break a rule are kept: the rule then
--     stays NOT VALID (checked for new and changed rows only), and running
--     this again validates it once they are mended.
-- Run as the owner of the tables, with their schema first in the search
-- path; it can be run again. pg-clerk-role.sql runs it, and
-- `rrhh --create-db` runs it on a new database after the demo data.

DO $$
DECLARE
    data_schema text := current_schema();
    rule record;
BEGIN
    -- Runs as the owner (clerks may not write the history), on the row's
    -- own table; names everything it uses in full.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION %1$I.nm_undie_historial() RETURNS trigger
        LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $b$
        BEGIN
            IF TG_OP = 'UPDATE'
               AND (OLD.cod_empr, OLD.cod_empl, OLD.nro_cont, OLD.cod_undi)
                   IS NOT DISTINCT FROM (NEW.cod_empr, NEW.cod_empl, NEW.nro_cont, NEW.cod_undi) THEN
                IF OLD.por_undi IS DISTINCT FROM NEW.por_undi THEN
                    INSERT INTO %1$I.rr_hist_undie (cod_empr, cod_empl, nro_cont, cod_undi,
                                                    por_ante, por_nuev, his_tipo, his_usua,
                                                    his_hora)
                    VALUES (NEW.cod_empr, NEW.cod_empl, NEW.nro_cont, NEW.cod_undi, OLD.por_undi,
                            NEW.por_undi, 'M', session_user, localtimestamp);
                END IF;
                RETURN NULL;
            END IF;
            IF TG_OP IN ('UPDATE', 'DELETE') THEN
                INSERT INTO %1$I.rr_hist_undie (cod_empr, cod_empl, nro_cont, cod_undi, por_ante,
                                                por_nuev, his_tipo, his_usua, his_hora)
                VALUES (OLD.cod_empr, OLD.cod_empl, OLD.nro_cont, OLD.cod_undi, OLD.por_undi,
                        NULL, 'E', session_user, localtimestamp);
            END IF;
            IF TG_OP IN ('UPDATE', 'INSERT') THEN
                INSERT INTO %1$I.rr_hist_undie (cod_empr, cod_empl, nro_cont, cod_undi, por_ante,
                                                por_nuev, his_tipo, his_usua, his_hora)
                VALUES (NEW.cod_empr, NEW.cod_empl, NEW.nro_cont, NEW.cod_undi, NULL,
                        NEW.por_undi, 'A', session_user, localtimestamp);
            END IF;
            RETURN NULL;
        END
        $b$ $f$, data_schema);
    EXECUTE format('REVOKE ALL ON FUNCTION %I.nm_undie_historial() FROM PUBLIC', data_schema);
    EXECUTE format('CREATE OR REPLACE TRIGGER nm_undie_historial '
                   'AFTER INSERT OR UPDATE OR DELETE ON %1$I.nm_undie '
                   'FOR EACH ROW EXECUTE FUNCTION %1$I.nm_undie_historial()', data_schema);

    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION %1$I.nm_undie_auditoria() RETURNS trigger
        LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $b$
        BEGIN
            IF NOT pg_has_role(session_user,
                               (SELECT relowner FROM pg_class WHERE oid = TG_RELID), 'MEMBER') THEN
                NEW.act_usua := left(session_user, 8);
                NEW.act_hora := localtimestamp;
                NEW.act_esta := 'A';
            END IF;
            RETURN NEW;
        END
        $b$ $f$, data_schema);
    EXECUTE format('REVOKE ALL ON FUNCTION %I.nm_undie_auditoria() FROM PUBLIC', data_schema);
    EXECUTE format('CREATE OR REPLACE TRIGGER nm_undie_auditoria '
                   'BEFORE INSERT ON %1$I.nm_undie '
                   'FOR EACH ROW EXECUTE FUNCTION %1$I.nm_undie_auditoria()', data_schema);

    -- Added unchecked, then checked where the stored rows allow.
    FOR rule IN
        SELECT * FROM (VALUES
            ('rr_hist_undie', 'ck_rr_hist_undie_tipo',
             'CHECK (his_tipo IN (''A'', ''M'', ''E''))'),
            ('nm_undie', 'fk_nm_undie_nm_contr',
             format('FOREIGN KEY (cod_empr, cod_empl, nro_cont) '
                    'REFERENCES %I.nm_contr (cod_empr, cod_empl, nro_cont)', data_schema)),
            ('nm_undie', 'fk_nm_undie_nm_cudis',
             format('FOREIGN KEY (cod_empr, cod_undi) REFERENCES %I.nm_cudis (cod_empr, cod_unid)',
                    data_schema))
        ) AS r(tabla, nombre, regla)
    LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_constraint
                        WHERE conrelid = format('%I.%I', data_schema, rule.tabla)::regclass
                          AND conname = rule.nombre) THEN
            EXECUTE format('ALTER TABLE %I.%I ADD CONSTRAINT %I %s NOT VALID', data_schema,
                           rule.tabla, rule.nombre, rule.regla);
        END IF;
        IF EXISTS (SELECT 1 FROM pg_constraint
                    WHERE conrelid = format('%I.%I', data_schema, rule.tabla)::regclass
                      AND conname = rule.nombre AND NOT convalidated) THEN
            BEGIN
                EXECUTE format('ALTER TABLE %I.%I VALIDATE CONSTRAINT %I', data_schema,
                               rule.tabla, rule.nombre);
            EXCEPTION
                WHEN check_violation OR foreign_key_violation THEN
                    RAISE NOTICE '%: rows stored before break it (%); it holds for new rows',
                                 rule.nombre, SQLERRM;
            END;
        END IF;
    END LOOP;
END
$$;
