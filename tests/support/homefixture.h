#pragma once

#include "support/filemode.h"
#include "support/programhome.h"

#include <QObject>
#include <QTest>

#include <memory>

// A fresh program folder for every test function, and its files by their path below it.
// Test classes derive from it and call setUpHome()/tearDownHome() from init()/cleanup().
class HomeFixture : public QObject
{
protected:
    void setUpHome()
    {
        m_home = std::make_unique<ProgramHome>();
        QVERIFY(m_home->isValid());
    }
    void tearDownHome() { m_home.reset(); }

    // Files by their path below the program folder, "/" separated.
    QString path(const QString &relative) const { return m_home->path() + QLatin1Char('/') + relative; }
    QByteArray bytes(const QString &relative) const { return FileProbe::bytes(path(relative)); }
    bool write(const QString &relative, const QByteArray &content)
    {
        return FileProbe::writeBytes(path(relative), content);
    }

    std::unique_ptr<ProgramHome> m_home;
};
