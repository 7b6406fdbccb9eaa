#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTest>

// A window's control found the way the operator's documentation names it: by its object
// name ("Command1", "Text2"). Windows keep their controls private; a test reaches one
// through here or through the window's own methods. Fails the calling test (and returns
// null) when the window has no such control of that type.
template<typename Control> Control *control(const QObject *window, const QString &objectName)
{
    if (!window) {
        QTest::qFail("no window to look in", __FILE__, __LINE__);
        return nullptr;
    }
    const QList<Control *> found = window->findChildren<Control *>(objectName);
    if (found.isEmpty()) {
        const QByteArray message = "no control " + objectName.toUtf8() + " of the asked type in " +
                                   window->metaObject()->className();
        QTest::qFail(message.constData(), __FILE__, __LINE__);
        return nullptr;
    }
    if (found.size() > 1) {
        const QByteArray message =
            "more than one control named " + objectName.toUtf8() + " in " + window->metaObject()->className();
        QTest::qFail(message.constData(), __FILE__, __LINE__);
        return nullptr;
    }
    return found.first();
}

template<typename Control> Control *control(const QObject &window, const QString &objectName)
{
    return control<Control>(&window, objectName);
}
