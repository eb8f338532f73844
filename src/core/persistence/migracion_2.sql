-- Version 1 to 2: each analysis keeps the formula, the material constants and
-- the nitrogen source of its recommendation. Rows already stored get NULL.
ALTER TABLE Analisis_Suelo ADD COLUMN FC_Nitrogeno REAL;
ALTER TABLE Analisis_Suelo ADD COLUMN FC_P2O5 REAL;
ALTER TABLE Analisis_Suelo ADD COLUMN FC_K2O REAL;
ALTER TABLE Analisis_Suelo ADD COLUMN FC_MgO REAL;
ALTER TABLE Analisis_Suelo ADD COLUMN FC_B2O3 REAL;
ALTER TABLE Analisis_Suelo ADD COLUMN PRNT REAL;
ALTER TABLE Analisis_Suelo ADD COLUMN FC_Sc_Kg REAL;
ALTER TABLE Analisis_Suelo ADD COLUMN NA_Sc_Kg REAL;
ALTER TABLE Analisis_Suelo ADD COLUMN CaCO3_Sc_Kg REAL;
ALTER TABLE Analisis_Suelo ADD COLUMN ConUrea INTEGER CHECK (ConUrea IN (0, 1));
PRAGMA user_version = 2;
