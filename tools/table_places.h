#pragma once

#include <QString>
#include <QStringList>

// The places the three tables of the program are kept in: a folder, or a
// PostgreSQL server named by its URI ("postgresql://…"). Passwords come from
// the password file or the service file of libpq, never from a URI shown.

// The place as a clerk is shown it: a folder's full path, or the server's URI
// with any password taken out ("postgresql://user:secret@host/db" reads
// "postgresql://user@host/db").
QString shownPlace(const QString& location);

// Whether a server's URI carries a password (after "user:" or as a password
// parameter, however its name is escaped). The program refuses such a place:
// given on a command line, the password would stand in the process list and
// the shell's history.
bool passwordInPlace(const QString& location);
// What the clerk is told instead: where the password goes.
QString passwordInPlaceText();

// The file names ("dd.db") of the program's tables that the place lacks. On
// a server, throws EngineError when it cannot be reached.
QStringList missingTables(const QString& location);

// Creates the named tables empty (file names, as missingTables gives them);
// refuses before writing anything when any of them exists. A folder is made
// when it is not there yet.
void createTables(const QString& location, const QStringList& fileNames);

// Creates the three tables empty, refusing as createTables does.
void createAllTables(const QString& location);
