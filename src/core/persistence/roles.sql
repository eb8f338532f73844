-- The two roles of a laboratory's Dictagro database on a PostgreSQL server.
-- Run once by the database's owner or a superuser, after crear-base made the
-- schema, in the database itself:
--
--     psql -d dictagro -v ON_ERROR_STOP=1 -f roles.sql
--
-- then give each person a login in one of them:
--
--     CREATE ROLE ana LOGIN IN ROLE dictagro_tecnico;
--     CREATE ROLE luis LOGIN IN ROLE dictagro_admin;
--
-- dictagro_tecnico reads and writes analyses and reads the coefficients and
-- the critical levels; dictagro_admin may change everything. Roles belong to
-- the whole server: a second database reuses them (the script skips making
-- them again). The tables are in the schema public, where crear-base puts them.

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'dictagro_tecnico') THEN
        CREATE ROLE dictagro_tecnico NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'dictagro_admin') THEN
        CREATE ROLE dictagro_admin NOLOGIN;
    END IF;
END
$$;

GRANT USAGE ON SCHEMA public TO dictagro_tecnico, dictagro_admin;

-- The technician: analyses, and the rest to read.
GRANT SELECT, INSERT, UPDATE, DELETE ON Analisis_Suelo TO dictagro_tecnico;
GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO dictagro_tecnico;
GRANT SELECT ON Formulas_UREA, Formulas_Nitrato, Default_FU, Default_FN, Niveles_Criticos,
    Default_NC, Materias_Primas, Dictagro_Esquema TO dictagro_tecnico;
GRANT EXECUTE ON FUNCTION sin_acentos(TEXT) TO dictagro_tecnico, dictagro_admin;
GRANT USAGE ON SCHEMA dictagro TO dictagro_tecnico, dictagro_admin;
GRANT EXECUTE ON FUNCTION dictagro.like_sin_acentos(TEXT, TEXT) TO dictagro_tecnico, dictagro_admin;

-- The administrator: everything a window or migrar changes.
GRANT ALL ON ALL TABLES IN SCHEMA public TO dictagro_admin;
GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO dictagro_admin;
