#pragma once

#include <QList>

#include <map>

// The session's slots by number: the main bot is slot 1, the distribution line with
// index k is slot k. A slot's record is made on its first use and kept, so a bot that
// logs in again keeps its slot and its connections. Walks go in ascending order.
template<typename Record> class SlotTable
{
public:
    // nullptr for a slot never used.
    Record *find(int slot)
    {
        const auto it = m_records.find(slot);
        return it == m_records.end() ? nullptr : &it->second;
    }
    const Record *find(int slot) const
    {
        const auto it = m_records.find(slot);
        return it == m_records.end() ? nullptr : &it->second;
    }
    // Makes the record on first use.
    Record &at(int slot) { return m_records[slot]; }
    // Every slot in use, ascending.
    QList<int> numbers() const
    {
        QList<int> numbers;
        for (const auto &[number, record] : m_records)
            numbers.append(number);
        return numbers;
    }
    // Calls f(number, record) for every slot in use, ascending; f may not add slots.
    template<typename F> void forEach(F &&f) const
    {
        for (const auto &[number, record] : m_records)
            f(number, record);
    }

private:
    std::map<int, Record> m_records;
};
