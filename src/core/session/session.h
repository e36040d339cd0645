#pragma once

#include "core/common/result.h"

struct ConnectionSettings;
class TDM;

/// The session of the program with one database: what happens between
/// "Подкл." and "Откл." of the connection dialog, without the windows.
///
/// Start: open() the connection, then prepare() it: "set charset latin1", the
/// check of the journal tables, the dialect tokens, the reference list (once
/// per session), `ConformsTable` and `UsersTable`. The pages load their trees
/// after a prepare() that found the tables. End: end() closes `Query` and
/// the connection and releases the reference list.
class Session
{
public:
    explicit Session(TDM &dm);

    /// Closes the connection and opens it with `settings`.
    Status open(const ConnectionSettings &settings);
    /// The steps of the start after the connection is open; true when the
    /// database holds the journal tables and everything was loaded, false
    /// when the tables are missing (the connection stays open so that the
    /// tables can be created). The first failing step ends it.
    Result<bool> prepare();
    /// Session end: closes the connection and every dataset of the session
    /// and releases the reference list.
    void end();

    /// Whether the reference list has been built since the last end().
    bool referenceListBuilt() const;
    bool isOpen() const;

private:
    TDM &m_dm;
};

/// Opens a data module for work without windows (forms generated from the
/// command line, the demonstration forms of a new default database): the
/// connection, the check of the journal tables (missing tables are an
/// error), the dialect tokens, the reference datasets (without the
/// equipment cache) and the session tables.
Status openHeadless(TDM &dm, const ConnectionSettings &settings);
