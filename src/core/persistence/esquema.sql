-- Dictagro database. The program never creates it: `dictagro-cli crear-base RUTA`
-- runs this file and datos_fabrica.sql into a new file.
--
-- SQLite does not enforce VARCHAR(50), so every text column carries a CHECK: a
-- longer text fails its statement instead of being stored.

PRAGMA user_version = 4;

CREATE TABLE Analisis_Suelo (
    IDAnalisisSuelos INTEGER PRIMARY KEY AUTOINCREMENT,
    Lote             TEXT CHECK (length(Lote) <= 50),
    Finca            TEXT CHECK (length(Finca) <= 50),
    Propietario      TEXT CHECK (length(Propietario) <= 50),
    -- An ISO date without time of day: the search's strict comparisons against
    -- the day before and the day after then select whole days.
    Fecha            TEXT CHECK (Fecha GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
    Pais             TEXT CHECK (length(Pais) <= 50),
    Provincia        TEXT CHECK (length(Provincia) <= 50),
    Canton           TEXT CHECK (length(Canton) <= 50),
    Distrito         TEXT CHECK (length(Distrito) <= 50),
    -- An INTEGER column would keep a fractional value as REAL.
    FanegasxHectarea INTEGER CHECK (typeof(FanegasxHectarea) IN ('integer', 'null')),
    Acidez           REAL,
    Ca               REAL,
    P                REAL,
    K                REAL,
    Mg               REAL,
    pH               REAL,
    Cu               REAL,
    Mn               REAL,
    Zn               REAL,
    Fe               REAL,
    -- What produced the saved recommendation (NULL in rows saved before it
    -- was kept): the commercial formula, the material constants and the
    -- nitrogen source (1 urea, 0 ammonium nitrate).
    FC_Nitrogeno     REAL,
    FC_P2O5          REAL,
    FC_K2O           REAL,
    FC_MgO           REAL,
    FC_B2O3          REAL,
    PRNT             REAL,
    FC_Sc_Kg         REAL,
    NA_Sc_Kg         REAL,
    CaCO3_Sc_Kg      REAL,
    ConUrea          INTEGER CHECK (ConUrea IN (0, 1))
);

-- What names an analysis: a save of the same three replaces the row (files
-- made before the key get it when first opened for writing).
CREATE UNIQUE INDEX Analisis_Suelo_Clave ON Analisis_Suelo (Fecha, Propietario, Lote);

-- The four coefficient tables share their columns in this order: a restore
-- copies a factory table into its working table with "Select *".
CREATE TABLE Formulas_UREA (
    IdComponente INTEGER NOT NULL,
    IdElemento   INTEGER NOT NULL,
    Valor        REAL NOT NULL,
    PRIMARY KEY (IdComponente, IdElemento)
);

CREATE TABLE Formulas_Nitrato (
    IdComponente INTEGER NOT NULL,
    IdElemento   INTEGER NOT NULL,
    Valor        REAL NOT NULL,
    PRIMARY KEY (IdComponente, IdElemento)
);

CREATE TABLE Default_FU (
    IdComponente INTEGER NOT NULL,
    IdElemento   INTEGER NOT NULL,
    Valor        REAL NOT NULL,
    PRIMARY KEY (IdComponente, IdElemento)
);

CREATE TABLE Default_FN (
    IdComponente INTEGER NOT NULL,
    IdElemento   INTEGER NOT NULL,
    Valor        REAL NOT NULL,
    PRIMARY KEY (IdComponente, IdElemento)
);

-- The critical levels the soil values are rated against (Indicador is the
-- program's key: pH, Acidez, Ca, ..., CICE, SatAcidez, Ca_Mg, Ca_K, Mg_K,
-- CaMg_K). Below Critico a value is low; above Superior high; a NULL Superior
-- gives two classes. A restore copies the factory table with "Select *".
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

-- The raw-material catalogue with prices (contents in %). A NULL price is
-- unknown, never 0; the bounds are kg per tonne of blend, NULL for none;
-- IdComponente links a row to the coefficient tables' raw material it prices.
CREATE TABLE Materias_Primas (
    IdMaterial   INTEGER NOT NULL PRIMARY KEY,
    Nombre       VARCHAR(50) NOT NULL UNIQUE CHECK (length(Nombre) <= 50),
    N            REAL NOT NULL DEFAULT 0,
    P2O5         REAL NOT NULL DEFAULT 0,
    K2O          REAL NOT NULL DEFAULT 0,
    MgO          REAL NOT NULL DEFAULT 0,
    B2O3         REAL NOT NULL DEFAULT 0,
    S            REAL NOT NULL DEFAULT 0,
    CaO          REAL NOT NULL DEFAULT 0,
    Precio       REAL CHECK (Precio >= 0),
    FechaPrecio  DATE,
    Disponible   INTEGER NOT NULL DEFAULT 1 CHECK (Disponible IN (0, 1)),
    MinimoKgT    REAL CHECK (MinimoKgT >= 0),
    MaximoKgT    REAL CHECK (MaximoKgT >= 0),
    Relleno      INTEGER NOT NULL DEFAULT 0 CHECK (Relleno IN (0, 1)),
    IdComponente INTEGER
);
