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
