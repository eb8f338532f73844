-- Version 3 to 4: the raw-material catalogue with prices, as esquema.sql and
-- datos_fabrica.sql make it.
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

-- Factory materials: the usual grades, no price.
INSERT INTO Materias_Primas (IdMaterial, Nombre, N, P2O5, K2O, MgO, B2O3, S, CaO, Relleno,
                             IdComponente) VALUES
    (1, 'Urea', 46, 0, 0, 0, 0, 0, 0, 0, 2),
    (2, 'Nitrato de Amonio', 33.5, 0, 0, 0, 0, 0, 0, 0, 11),
    (3, 'Sulfato de Amonio', 21, 0, 0, 0, 0, 24, 0, 0, 3),
    (4, 'DAP', 18, 46, 0, 0, 0, 0, 0, 0, 7),
    (5, 'MAP', 11, 52, 0, 0, 0, 0, 0, 0, 8),
    (6, 'TSP', 0, 46, 0, 0, 0, 0, 20, 0, NULL),
    (7, 'KCl', 0, 0, 60, 0, 0, 0, 0, 0, 5),
    (8, 'Sulfato de Potasio', 0, 0, 50, 0, 0, 18, 0, 0, 4),
    (9, 'KMAG', 0, 0, 22, 18, 0, 22, 0, 0, 6),
    (10, 'Kieserita', 0, 0, 0, 27, 0, 22, 0, 0, 12),
    (11, 'Fuente de Boro', 0, 0, 0, 0, 15, 0, 0, 0, 9),
    (12, 'Relleno', 0, 0, 0, 0, 0, 0, 30, 1, 1);
PRAGMA user_version = 4;
