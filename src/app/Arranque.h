#pragma once

#include <QString>

// The entry sequence once the single-instance check and the splash are
// done: the data module, the main window and the hidden formulas window,
// then the message loop until the main window closes. Without a database the
// main window is never shown and the program ends by itself 300 ms after its
// loop starts. Returns the loop's exit code.
// A running instance's request to come forward reaches the main window
// through `alFrente`, when given.
class TCheckPrevious;
int ejecutarPrograma(const QString& rutaBase, TCheckPrevious* alFrente = nullptr);
