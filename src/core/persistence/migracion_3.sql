-- Version 2 to 3: the critical levels the soil values are rated against,
-- as esquema.sql and datos_fabrica.sql make them.
CREATE TABLE Niveles_Criticos (
    Indicador TEXT NOT NULL PRIMARY KEY CHECK (length(Indicador) <= 20),
    Critico   REAL NOT NULL,
    Superior  REAL
);
CREATE TABLE Default_NC (
    Indicador TEXT NOT NULL PRIMARY KEY CHECK (length(Indicador) <= 20),
    Critico   REAL NOT NULL,
    Superior  REAL
);
INSERT INTO Default_NC (Indicador, Critico, Superior) VALUES
    ('pH', 5.5, 6.5),
    ('Acidez', 0.5, NULL),     -- cmol(+)/L
    ('Ca', 4, 20),             -- cmol(+)/L
    ('Mg', 1, 10),             -- cmol(+)/L
    ('K', 0.2, 1.5),           -- cmol(+)/L
    ('P', 10, 40),             -- mg/L
    ('Cu', 1, 20),             -- mg/L
    ('Zn', 3, 15),             -- mg/L
    ('Mn', 5, 50),             -- mg/L
    ('Fe', 10, 100),           -- mg/L
    ('CICE', 5, 25),           -- cmol(+)/L
    ('SatAcidez', 10, NULL),   -- %
    ('Ca_Mg', 2, 5),
    ('Ca_K', 5, 25),
    ('Mg_K', 2.5, 15),
    ('CaMg_K', 10, 40);

INSERT INTO Niveles_Criticos SELECT * FROM Default_NC;
PRAGMA user_version = 3;
