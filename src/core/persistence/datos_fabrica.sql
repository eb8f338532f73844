-- Factory coefficients (IdComponente, IdElemento, Valor): the content of each
-- element in each raw material as a fraction of one. Both tables hold the same
-- values, except that ammonium nitrate (component 11) exists in the nitrate
-- tables only. The working tables start as copies of the factory tables.

INSERT INTO Default_FU (IdComponente, IdElemento, Valor) VALUES
    (1, 7, 0.30),   -- CaO in filler
    (2, 1, 0.46),   -- N in urea
    (3, 1, 0.21),   -- N in ammonium sulphate
    (3, 5, 0.24),   -- S in ammonium sulphate
    (4, 3, 0.50),   -- K2O in potassium sulphate
    (4, 5, 0.18),   -- S in potassium sulphate
    (5, 3, 0.60),   -- K2O in KCl
    (5, 6, 0.47),   -- Cl in KCl
    (6, 3, 0.22),   -- K2O in KMAG
    (6, 4, 0.18),   -- MgO in KMAG
    (6, 5, 0.22),   -- S in KMAG
    (7, 1, 0.18),   -- N in DAP
    (7, 2, 0.46),   -- P2O5 in DAP
    (8, 1, 0.11),   -- N in MAP
    (8, 2, 0.52),   -- P2O5 in MAP
    (9, 8, 0.15),   -- B in the boron source
    (10, 5, 0.18),  -- S in zinc sulphate
    (10, 9, 0.36),  -- Zn in zinc sulphate
    (12, 4, 0.27);  -- MgO in kieserite

INSERT INTO Default_FN SELECT * FROM Default_FU;
INSERT INTO Default_FN (IdComponente, IdElemento, Valor) VALUES
    (11, 1, 0.335); -- N in ammonium nitrate

INSERT INTO Formulas_UREA SELECT * FROM Default_FU;
INSERT INTO Formulas_Nitrato SELECT * FROM Default_FN;

-- Factory critical levels of the soil values (KCl and modified Olsen
-- extraction): the program's own table in NivelesSuelo.h holds the same
-- values, for a file too old to have them.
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
