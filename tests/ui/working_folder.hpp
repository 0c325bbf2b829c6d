#pragma once
// The dialogs keep db.ini in the current directory and resolve relative paths
// against it, so every dialog test runs in a fresh empty folder of its own.

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace kelvara::test {

// Makes a new temporary folder the current directory; the directory that was
// current comes back, and the folder goes, when this ends.
class WorkingFolder {
public:
    WorkingFolder() : m_previous(QDir::currentPath()) {
        m_entered = m_folder.isValid() && QDir::setCurrent(m_folder.path());
    }
    ~WorkingFolder() { QDir::setCurrent(m_previous); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    bool isValid() const { return m_entered; }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString& name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
    QString m_previous;
    bool m_entered = false;
};

} // namespace kelvara::test
