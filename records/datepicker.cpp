/*
 * Keeps one pending date request: request() records who asked and announces it, and pick() clears
 * it before answering, so each request is answered at most once and an invalid date or a pick with
 * no request is dropped.
 */
#include "records/datepicker.h"

#include "core/datetexts.h"

DatePicker::DatePicker(QObject *parent)
    : QObject(parent)
{}

void DatePicker::request(Requester requester)
{
    m_requester = requester;
    Q_EMIT requested(requester);
}

void DatePicker::pick(const QDate &date)
{
    const Requester waiting = m_requester;
    m_requester = Requester::None;
    if (waiting != Requester::None && date.isValid())
        Q_EMIT picked(waiting, DateTexts::dateText(date));
}
