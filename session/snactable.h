#pragma once

#include <QHash>
#include <QSet>

#include <functional>

class SnacView;

// The session handler's dispatch table: one handler per SNAC family and subtype. A kind
// no handler takes is dropped, and noted in the debug log the first time it comes.
class SnacTable
{
public:
    using Handler = std::function<void(int slot, const SnacView &snac)>;

    void add(int family, int subtype, Handler handler);
    // Runs the handler of the SNAC's kind, if there is one.
    void dispatch(int slot, const SnacView &snac);

private:
    QHash<quint32, Handler> m_handlers;
    QSet<quint32> m_unknownSeen;
};
