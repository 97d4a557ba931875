-- The role of the clerks who keep the contracts' unit splits: they read the
-- companies, employees, contracts and units, and write only the splits
-- (NM_UNDIE) and the notes (RR_NOTAS). Run it as the owner of the tables,
-- with the schema that holds them first in the search path:
--   psql "postgresql:///nomina" -f scripts/pg-clerk-role.sql
-- Then give each clerk a login role of their own inside it, e.g.
--   CREATE ROLE ana LOGIN IN ROLE rrhh_clerk;  \password ana
-- The script can be run again; it only ever grants these privileges.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'rrhh_clerk') THEN
        CREATE ROLE rrhh_clerk NOLOGIN;
    END IF;
    EXECUTE format('GRANT USAGE ON SCHEMA %I TO rrhh_clerk', current_schema());
END
$$;

REVOKE ALL ON NM_CONTR, NM_CUDIS, BI_EMPLE, GN_EMPRE, NM_UNDIE, RR_NOTAS FROM rrhh_clerk;
GRANT SELECT ON NM_CONTR, NM_CUDIS, BI_EMPLE, GN_EMPRE TO rrhh_clerk;
GRANT SELECT, INSERT, UPDATE, DELETE ON NM_UNDIE, RR_NOTAS TO rrhh_clerk;
