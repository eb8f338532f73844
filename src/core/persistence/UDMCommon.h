#pragma once

#include "formulation/Coeficientes.h"
#include "interpretation/NivelesCriticos.h"
#include "persistence/ConexionBase.h"
#include "persistence/Resultado.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <string_view>

class QSqlError;
class QSqlQuery;

// One value for a statement. The name is matched to the statement's
// placeholder without regard to letter case ("prmCa" binds ":prmCA"). The
// variant's type is the parameter's data type, also for a null value: QDate
// for dates (stored as ISO dates), QString for texts, double, and int or
// qint64 for integers.
struct Parametro {
    QString nombre;
    QVariant valor;
};
using Parametros = QList<Parametro>;

// Every statement the program issues. Each runs unchanged on SQLite and on
// PostgreSQL; only the schema files differ between the engines. Unquoted
// names, as PostgreSQL folds them to lower case and SQLite ignores case.
namespace Sentencias {

// The analysis statements' texts, kept as written: the saving code checks
// them against the column table at compile time.
namespace Texto {

inline constexpr std::u16string_view ExisteAnalisis = u"select * from Analisis_Suelo\n"
                                                      u"where Fecha = :prmFecha\n"
                                                      u"and Propietario = :prmPropietario\n"
                                                      u"and Lote = :prmLote";

inline constexpr std::u16string_view InsertarAnalisis =
    u"Insert into Analisis_Suelo "
    u"(Fecha,Propietario,Lote,Finca,Provincia,Canton,Distrito,FanegasxHectarea,Acidez,Ca,P,K,Mg,"
    u"Zn,pH,Cu,Mn,Fe,FC_Nitrogeno,FC_P2O5,FC_K2O,FC_MgO,FC_B2O3,PRNT,FC_Sc_Kg,NA_Sc_Kg,CaCO3_Sc_Kg,"
    u"ConUrea) Values (:prmFecha,:prmPropietario,:prmLote,:prmFinca,:prmProvincia,"
    u":prmCanton,:prmDistrito,:prmFanegasxHectarea,:prmAcidez,:prmCa,:prmP,:prmK,:prmMg,:prmZn,"
    u":prmpH,:prmCu,:prmMn,:prmFe,:prmFC_Nitrogeno,:prmFC_P2O5,:prmFC_K2O,:prmFC_MgO,:prmFC_B2O3,"
    u":prmPRNT,:prmFC_Sc_Kg,:prmNA_Sc_Kg,:prmCaCO3_Sc_Kg,:prmConUrea)";

// The one statement that saves an analysis: a new row, or the row with the
// same date, owner and lot replaced, atomically (the unique key decides), so
// two technicians saving the same analysis at once leave one row.
inline constexpr std::u16string_view GuardarAnalisis =
    u"Insert into Analisis_Suelo "
    u"(Fecha,Propietario,Lote,Finca,Provincia,Canton,Distrito,FanegasxHectarea,Acidez,Ca,P,K,Mg,"
    u"Zn,pH,Cu,Mn,Fe,FC_Nitrogeno,FC_P2O5,FC_K2O,FC_MgO,FC_B2O3,PRNT,FC_Sc_Kg,NA_Sc_Kg,CaCO3_Sc_Kg,"
    u"ConUrea) Values (:prmFecha,:prmPropietario,:prmLote,:prmFinca,:prmProvincia,"
    u":prmCanton,:prmDistrito,:prmFanegasxHectarea,:prmAcidez,:prmCa,:prmP,:prmK,:prmMg,:prmZn,"
    u":prmpH,:prmCu,:prmMn,:prmFe,:prmFC_Nitrogeno,:prmFC_P2O5,:prmFC_K2O,:prmFC_MgO,:prmFC_B2O3,"
    u":prmPRNT,:prmFC_Sc_Kg,:prmNA_Sc_Kg,:prmCaCO3_Sc_Kg,:prmConUrea) "
    u"on conflict (Fecha,Propietario,Lote) do update set Finca = excluded.Finca,"
    u"Provincia = excluded.Provincia,Canton = excluded.Canton,Distrito = excluded.Distrito,"
    u"FanegasxHectarea = excluded.FanegasxHectarea,Acidez = excluded.Acidez,Ca = excluded.Ca,"
    u"P = excluded.P,K = excluded.K,Mg = excluded.Mg,Zn = excluded.Zn,pH = excluded.pH,"
    u"Cu = excluded.Cu,Mn = excluded.Mn,Fe = excluded.Fe,FC_Nitrogeno = excluded.FC_Nitrogeno,"
    u"FC_P2O5 = excluded.FC_P2O5,FC_K2O = excluded.FC_K2O,FC_MgO = excluded.FC_MgO,"
    u"FC_B2O3 = excluded.FC_B2O3,PRNT = excluded.PRNT,FC_Sc_Kg = excluded.FC_Sc_Kg,"
    u"NA_Sc_Kg = excluded.NA_Sc_Kg,CaCO3_Sc_Kg = excluded.CaCO3_Sc_Kg,"
    u"ConUrea = excluded.ConUrea";

// ":prmCA" is bound by the saving code as prmCa: the binding ignores case.
inline constexpr std::u16string_view ActualizarAnalisis =
    u"Update Analisis_Suelo Set Fecha = :prmFecha,Propietario = :prmPropietario,Lote = "
    u":prmLote,Finca = :prmFinca,Provincia = :prmProvincia,Canton = :prmCanton,Distrito = "
    u":prmDistrito,FanegasxHectarea = :prmFanegasxHectarea,Acidez = :prmAcidez,Ca = :prmCA,P = "
    u":prmP, K = :prmK, Mg = :prmMg, Zn = :prmZn, pH = :prmpH, Cu = :prmCu,Mn = :prmMn, Fe = "
    u":prmFe, FC_Nitrogeno = :prmFC_Nitrogeno, FC_P2O5 = :prmFC_P2O5, FC_K2O = :prmFC_K2O, "
    u"FC_MgO = :prmFC_MgO, FC_B2O3 = :prmFC_B2O3, PRNT = :prmPRNT, FC_Sc_Kg = :prmFC_Sc_Kg, "
    u"NA_Sc_Kg = :prmNA_Sc_Kg, CaCO3_Sc_Kg = :prmCaCO3_Sc_Kg, ConUrea = :prmConUrea "
    u"where IDAnalisisSuelos = :prmIDAnalisisSuelos";

} // namespace Texto

inline const QString ExisteAnalisis = QStringView(Texto::ExisteAnalisis).toString();
inline const QString InsertarAnalisis = QStringView(Texto::InsertarAnalisis).toString();
inline const QString ActualizarAnalisis = QStringView(Texto::ActualizarAnalisis).toString();
inline const QString GuardarAnalisis = QStringView(Texto::GuardarAnalisis).toString();

// "like" folds accents and case on both sides ("perez" finds "PÉREZ"): SQLite
// connections get their own like(), a server the operator its schema file makes.
inline const QString BuscarAnalisis = QStringLiteral("Select * From Analisis_Suelo Where\n"
                                                     "(Provincia like :prmProvincia) and\n"
                                                     "(Canton like :prmCanton) and\n"
                                                     "(Distrito like :prmDistrito) and\n"
                                                     "(Finca like :prmFinca) and\n"
                                                     "(Lote like :prmLote) and\n"
                                                     "(Propietario like :prmPropietario)");

// BuscarAnalisis with the date filter's two lines.
inline const QString BuscarAnalisisFechas =
    BuscarAnalisis + QStringLiteral("\n"
                                    "and (Fecha > :prmFechaDesde )\n"
                                    "and (Fecha < :prmFechaHasta )");

inline const QString ListarAnalisis = QStringLiteral("Select * From Analisis_Suelo");

inline const QString EliminarAnalisis =
    QStringLiteral("delete from Analisis_Suelo Where IDAnalisisSuelos = :prmIDAnalisisSuelos");

// One row's change inside a longer transaction, undone alone when it fails
// (a server would otherwise refuse the rest of the transaction).
inline const QString MarcarPunto = QStringLiteral("Savepoint fila");
inline const QString VolverAlPunto = QStringLiteral("Rollback to savepoint fila");
inline const QString LiberarPunto = QStringLiteral("Release savepoint fila");

inline const QString ActualizarCoeficienteUrea =
    QStringLiteral("Update Formulas_UREA Set Valor = :prmValor where IdComponente = "
                   ":prmIdComponente and IdElemento = :prmIdElemento");
inline const QString ActualizarCoeficienteNitrato =
    QStringLiteral("Update Formulas_Nitrato Set Valor = :prmValor where IdComponente = "
                   ":prmIdComponente and IdElemento = :prmIdElemento");

inline const QString BorrarUrea = QStringLiteral("Delete from Formulas_UREA");
inline const QString RestaurarUrea =
    QStringLiteral("Insert Into Formulas_UREA Select * from Default_FU");
inline const QString BorrarNitrato = QStringLiteral("Delete from Formulas_Nitrato");
inline const QString RestaurarNitrato =
    QStringLiteral("Insert Into Formulas_Nitrato Select * from Default_FN");

// Whole-table reads of the working coefficient tables.
inline const QString LeerUrea = QStringLiteral("Select * From Formulas_UREA");
inline const QString LeerNitrato = QStringLiteral("Select * From Formulas_Nitrato");

// Whether this connection may change the coefficients: an update that matches
// no row still needs the right to write the table, so a refusal tells.
inline const QString ProbarEscrituraCoeficientes =
    QStringLiteral("Update Formulas_UREA Set Valor = Valor where IdComponente < 0");

// Copying a whole database (dictagro-cli migrar).
inline const QString ContarAnalisis = QStringLiteral("Select count(*) From Analisis_Suelo");
inline const QString InsertarCoeficienteUrea =
    QStringLiteral("Insert into Formulas_UREA (IdComponente, IdElemento, Valor) Values "
                   "(:prmIdComponente, :prmIdElemento, :prmValor)");
inline const QString InsertarCoeficienteNitrato =
    QStringLiteral("Insert into Formulas_Nitrato (IdComponente, IdElemento, Valor) Values "
                   "(:prmIdComponente, :prmIdElemento, :prmValor)");
inline const QString InsertarNivel =
    QStringLiteral("Insert into Niveles_Criticos (Indicador, Critico, Superior) Values "
                   "(:prmIndicador, :prmCritico, :prmSuperior)");

// The critical levels of the soil values.
inline const QString LeerNiveles =
    QStringLiteral("Select Indicador, Critico, Superior From Niveles_Criticos");
inline const QString ActualizarNivel =
    QStringLiteral("Update Niveles_Criticos Set Critico = :prmCritico, Superior = :prmSuperior "
                   "where Indicador = :prmIndicador");
inline const QString BorrarNiveles = QStringLiteral("Delete from Niveles_Criticos");
inline const QString RestaurarNiveles =
    QStringLiteral("Insert Into Niveles_Criticos Select * from Default_NC");

// The raw-material catalogue with prices.
inline const QString LeerMateriasPrimas = QStringLiteral(
    "Select IdMaterial, Nombre, N, P2O5, K2O, MgO, B2O3, S, CaO, Precio, FechaPrecio, Disponible, "
    "MinimoKgT, MaximoKgT, Relleno, IdComponente From Materias_Primas Order By IdMaterial");
inline const QString ActualizarMateriaPrima = QStringLiteral(
    "Update Materias_Primas Set Precio = :prmPrecio, FechaPrecio = :prmFechaPrecio, "
    "Disponible = :prmDisponible, MinimoKgT = :prmMinimoKgT, MaximoKgT = :prmMaximoKgT "
    "where IdMaterial = :prmIdMaterial");

} // namespace Sentencias

// The data module: owns the connections to the database (DATA/DICTAGRO.sqlite,
// another SQLite file or a PostgreSQL server) for the whole run and runs every
// statement. It never creates the database.
class TDMCommon {
public:
    // Files of an older version are brought forward when opened for writing
    // and read as they are when read-only.
    static constexpr int kVersionEsquema = 4;
    static constexpr int kVersionMinima = 1;
    // A second process on the same file waits this long for the lock.
    static constexpr int kEsperaBloqueoMs = 10000;

    TDMCommon();
    ~TDMCommon();
    TDMCommon(const TDMCommon&) = delete;
    TDMCommon& operator=(const TDMCommon&) = delete;

    // carpetaPrograma + "/DATA/DICTAGRO.sqlite".
    static QString rutaBase(const QString& carpetaPrograma);

    // Start-up: opens the existing file and loads the coefficient arrays.
    // Errors: mensajeSinBase when there is no file;
    // "DBError: " and the error's text when it cannot be opened, is not a
    // Dictagro database of a version it knows, or its tables cannot be read. A
    // file of an older version is brought forward in one transaction. A file
    // that is not writable is opened read-only, so it is never changed.
    //
    // rutaBase may be a postgresql:// URL: the database must hold the schema
    // (crear-base makes it); a server that cannot be reached gives its own
    // text and the URL without password.
    Resultado DataModuleCreate(const QString& rutaBase);
    // "La Base de Datos no está disponible.", then the file looked for and the
    // command that creates it.
    static QString mensajeSinBase(const QString& rutaBase);
    bool BaseDisponible() const { return abierta_; }
    // The open file's schema version: below kVersionEsquema only for a file
    // opened read-only, which lacks the newer columns.
    int versionArchivo() const { return version_; }
    // Closes both connections; a TBusquedaAnalisis on them must be closed first.
    void cerrar();

    ConexionBase::Motor motor() const { return destino_.motor; }
    const ConexionBase::Destino& destino() const { return destino_; }
    // Whether this user may change the coefficients and the critical levels:
    // not on a read-only file, nor for a server role without the right. When
    // not, `motivo` receives the reason to show: one line, then for a server
    // its own refusal after a blank line.
    bool puedeConfigurar(QString* motivo = nullptr);
    // The text shown when a statement finds the server gone: the next action
    // connects again.
    static QString mensajeConexionPerdida();

    // Runs one modifying statement (the shared command); `filasAfectadas`, when
    // given, receives the number of rows it changed.
    Resultado ejecutar(const QString& sentencia, const Parametros& parametros = {},
                       int* filasAfectadas = nullptr);

    // Runs one modifying statement once per set of values, prepared once (a
    // copy of many rows); stops at the first failure, which names its row.
    Resultado ejecutarVarias(const QString& sentencia, const QList<Parametros>& filas);

    // Runs a reading statement and calls porFila on each row, in the order the
    // database returns them. The statement is finished before returning: an
    // unfinished read keeps an old snapshot open, and a later write on this
    // connection would then fail at once with "database is locked" after
    // another process wrote, instead of waiting for the lock.
    Resultado consultar(const QString& sentencia, const Parametros& parametros,
                        const std::function<void(const QSqlQuery&)>& porFila);

    // Opens a reading statement on the data module's second, read-only
    // connection, for a result that a grid fetches page by page with next().
    // It keeps its snapshot (a static result) until it reaches its end or is
    // finished; the writing connection stays free meanwhile, so saves still
    // wait for another process's lock. Finish it when the window closes: an
    // open snapshot keeps the WAL from being folded back into the file.
    Resultado abrirConsulta(QSqlQuery& consulta, const QString& sentencia,
                            const Parametros& parametros);

    // Replaces Coef_UREA and Coef_Nitrato with the working tables; rows that
    // cannot be read or lie outside 1..12 / 1..9 are skipped. On an error the
    // cells loaded so far keep their values, the others are 0.
    Resultado CargarCoeficientes();
    // What the last CargarCoeficientes could not read: each row skipped and each
    // coefficient the formulas need that no readable row gave, by table (Spanish).
    const QStringList& avisosCoeficientes() const { return avisosCoeficientes_; }

    // Writes one coefficient; a pair without a row changes nothing, and
    // `guardado`, when given, tells whether a row took the value. The arrays
    // are not touched (they follow at the next CargarCoeficientes).
    Resultado ActualizarCoeficiente(TablaCoeficientes tabla, int idComponente, int idElemento,
                                    double valor, bool* guardado = nullptr);

    // Puts the factory values back into one working table, in one transaction
    // (a failure leaves the table as it was), then reloads both arrays. Success
    // carries "Los valores han sido restaurados." as information.
    Resultado restaurarValores(TablaCoeficientes tabla);

    // The levels the soil values are rated against, as last loaded: the
    // factory table for a read-only file older than the levels table.
    const NivelesCriticos& niveles() const { return niveles_; }
    // Reloads niveles(). A row with an unknown key or a range that
    // NivelesSuelo::validar refuses leaves that level at its factory value.
    Resultado cargarNiveles();
    // Writes one level, once NivelesSuelo::validar accepts it (else its
    // message is the error), and reloads niveles().
    Resultado actualizarNivel(Indicador indicador, const Rango& rango);
    // The factory levels back, in one transaction, then reloaded. Success
    // carries "Los valores han sido restaurados." as information.
    Resultado restaurarNiveles();

    // The placeholder names as the statement spells them, without the colon,
    // in order of appearance; quoted text and "::" are not placeholders.
    static QStringList marcadores(const QString& sentencia);

    // The database's own text of an error, in Spanish: through mensajeSqlite,
    // or for the server by its SQLSTATE with the server's own words after it.
    static QString textoError(const QSqlError& error);
    static QString mensajePostgres(const QString& sqlstate, const QString& texto);
    // SQLite's English texts that reach the user, said in Spanish with what to
    // do; any other text as it came.
    static QString mensajeSqlite(const QString& texto);

    // The open connections, for tools and tests: the one every statement but
    // AbrirConsulta's uses, and AbrirConsulta's read-only one.
    QSqlDatabase DBDICTAGRO() const;
    QSqlDatabase dbLectura() const;

private:
    Resultado abrir(const QString& conexion, const QString& ruta, bool soloLectura,
                    int* versionArchivo = nullptr);
    Resultado abrirServidor(const QString& conexion, bool soloLectura, int* versionArchivo);
    Resultado abrirDestino();
    Resultado migrar(int desde);
    Resultado activarWal();
    Resultado asegurarClaveUnica();
    // Before a statement: after a lost connection, a new one. After a failed
    // one: whether the server went away (the next call reconnects).
    Resultado reconectarSiHaceFalta();
    bool conexionPerdida(const QSqlError& error);
    Resultado perdidaOError(const QSqlQuery& q, const Resultado& r);

    QString conexion_;
    QString conexionLectura_;
    bool abierta_ = false;
    int version_ = 0;
    NivelesCriticos niveles_;
    QStringList avisosCoeficientes_;
    bool inmutable_ = false; // opened in a folder nobody may write: read as immutable
    bool soloLectura_ = false;
    bool perdida_ = false; // the server went away; the next statement reconnects
    QString rutaBase_;
    ConexionBase::Destino destino_;
    QString avisoApertura_;

public:
    // What opening did to the database that the user should know (duplicates
    // an older file held, moved aside); empty when nothing.
    const QString& avisoApertura() const { return avisoApertura_; }
};
