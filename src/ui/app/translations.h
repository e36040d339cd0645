#pragma once

class QCoreApplication;

/// Loads Qt's own Russian texts ("Отмена", "Сохранить как", the file and
/// colour dialogs) into the application, from the folder Qt's translations
/// are installed in. False when they are not installed: Qt's texts then stay
/// in English and nothing else changes.
bool installQtTranslations(QCoreApplication &app);
