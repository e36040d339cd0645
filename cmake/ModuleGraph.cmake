# The allowed dependencies between modules: "module: what it may include".
# A module may always include its own files and Qt. The check refuses an
# include of any module not named here, and a table with a cycle.
# Keep it in step with docs/architecture.md.
set(JADMIN_MODULE_EDGES
  "core/common:"
  "core/codec: core/common"
  "core/sql: core/common core/codec"
  "core/dfm: core/common core/codec"
  "core/sign: core/common core/codec"
  "core/dispatch: core/common core/codec"
  "core/journal: core/common core/codec core/sql"
  "core/fields: core/common core/codec core/sql core/journal"
  "core/equipment: core/common core/codec core/sql core/journal"
  "core/storedforms: core/common core/codec core/sql core/dfm"
  "core/users: core/common core/codec core/sql core/dispatch"
  "core/records: core/common core/codec core/sql core/journal core/dfm core/sign"
  "core/session: core/common core/sql core/journal core/records"
  "core/references: core/common core/codec core/sql core/journal core/equipment core/session"
  "core/dbtools: core/common core/codec core/sql core/journal"
  "core/forms: core/common core/sql core/dfm core/fields core/records"
  "core/formdesign: core/common core/codec core/dfm core/forms"
  "ui/widgets: core/common core/sql"
  "ui/reports: ui/widgets core/common"
  "ui/export: ui/widgets core/common core/sql core/journal core/dbtools core/session"
  "ui/sign: ui/widgets core/common core/sql core/records core/session"
  "ui/sql: ui/widgets core/common core/sql core/dbtools core/session"
  "ui/refs: ui/widgets core/common core/sql core/journal core/equipment core/references core/session"
  "ui/users: ui/widgets core/common core/sql core/sign core/dispatch core/users core/session"
  "ui/forms: ui/widgets ui/refs ui/sign core/common core/sql core/dfm core/journal core/equipment core/forms core/records core/storedforms core/session"
  "ui/designer: ui/widgets ui/forms core/common core/codec core/sql core/dfm core/journal core/forms core/formdesign core/storedforms core/session"
  "ui/structure: ui/widgets ui/forms ui/designer ui/reports core/common core/sql core/journal core/fields core/formdesign core/records core/storedforms core/session"
  "ui/app: ui/widgets ui/structure ui/refs ui/users ui/sql ui/sign ui/export core/common core/journal core/dispatch core/session"
)
