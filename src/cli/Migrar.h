#pragma once

// dictagro-cli migrar DESDE HASTA: analyses, coefficients and levels copied
// from one database to another, in one transaction.
int migrar(int argc, char** argv);
