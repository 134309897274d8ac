#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>

class QSocketNotifier;

// Reports file systems mounted (ChangeDriveAdded) and unmounted (ChangeDriveRemoved) by their
// mount points, as the kernel's mount table changes. UI thread only.
class MountWatcher final : public QObject {
    Q_OBJECT
public:
    explicit MountWatcher(QObject *parent = nullptr);
    ~MountWatcher() override;

    // The mount points of a mount table in /proc/<pid>/mountinfo form.
    static QSet<QString> parseMountPoints(const QByteArray &mountInfo);
    // Reads the table again and reports what changed since the last reading.
    void reread();

signals:
    void changed(uint32_t event, const QString &path1, const QString &path2);

private:
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QSet<QString> m_mounts;
};
