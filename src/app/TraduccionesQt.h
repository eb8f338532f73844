#pragma once

class QCoreApplication;

// Qt's own texts (the file chooser, the print dialog, standard buttons we do
// not name ourselves) in Spanish, whatever the user's locale: the program
// speaks only Spanish. They come from Qt's translations as installed on the
// system; false when they are missing, and Qt's English texts stay.
bool cargarTraduccionesQt(QCoreApplication& app);
