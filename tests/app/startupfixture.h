/*
 * Gives each test a fresh program folder and installs recording dialogs, recording sound and a
 * fixed clock as the process-wide instances for as long as the fixture lives. Its helpers path,
 * exists, bytes and write take program-relative paths and turn them into real files through
 * ProgramFolder and TextFile.
 */
#pragma once

#include "core/clock.h"
#include "core/programfolder.h"
#include "platform/recordingdialogs.h"
#include "platform/recordingsound.h"
#include "storage/textfile.h"
#include "support/programhome.h"
#include "support/storedlogin.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

// A fresh program folder with recording dialogs, sound and a fixed clock.
struct StartupFixture
{
    // Installs the member fakes as the global instances, so any code reached through Dialogs,
    // Sound or Clock during the test uses them.
    StartupFixture()
    {
        Dialogs::setInstance(&dialogs);
        Sound::setInstance(&sound);
        Clock::setInstance(&clock);
    }
    // Clears the globals in reverse order, so no later test reaches a destroyed member.
    ~StartupFixture()
    {
        Clock::setInstance(nullptr);
        Sound::setInstance(nullptr);
        Dialogs::setInstance(nullptr);
    }

    QString path(const QString &programPath) const { return ProgramFolder::path(programPath); }
    bool exists(const QString &programPath) const { return QFileInfo::exists(path(programPath)); }
    QByteArray bytes(const QString &programPath) const { return TextFile::readBytes(programPath); }
    void write(const QString &programPath, const QByteArray &bytes) const
    {
        // On failure QVERIFY returns from this helper only. The failure is recorded, but the
        // calling test carries on.
        QVERIFY(TextFile::writeBytes(programPath, bytes));
    }

    ProgramHome dir;
    RecordingDialogs dialogs;
    RecordingSound sound;
    FixedClock clock{QDateTime(QDate(2026, 12, 10), QTime(9, 5, 7))};
};
