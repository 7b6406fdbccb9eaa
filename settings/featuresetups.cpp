/*
 * Gives the redirect, notepad, administrator contact, anti-spam, signature and vote windows their
 * file reads and writes, and each setup passes the work to its file's owner. Setups with state are
 * filled by load() and written by save() or apply() from their public fields. The notepad setup
 * holds no state and only forwards static calls. The anti-spam and vote saves check each text
 * before writing, and these saves turn a failed TextFile::Result into WriteFailed with its error.
 */
#include "settings/featuresetups.h"

#include "core/linetexts.h"
#include "files/notepadfiles.h"
#include "files/redirectfile.h"

namespace {}

// --- redirect ------------------------------------------------------------------------

void RedirectSetup::load()
{
    const RedirectFile::Contents file = RedirectFile::read();
    target = file.target;
    answersToo = file.answersToo();
}

TextFile::Result RedirectSetup::save() const
{
    return RedirectFile::write(target, answersToo);
}

// --- notepad -------------------------------------------------------------------------

bool NotepadSetup::isOn()
{
    return NotepadFiles::isOn();
}

TextFile::Result NotepadSetup::setOn(bool on)
{
    return NotepadFiles::setOn(on);
}

QStringList NotepadSetup::owners()
{
    return NotepadFiles::owners();
}

std::optional<QString> NotepadSetup::note(const QString &uin)
{
    const QString path = NotepadFiles::notePath(uin);
    // An empty path is treated the same as an unreadable note file: both give nullopt, not an
    // empty note.
    if (path.isEmpty() || TextFile::readState(path) != TextFile::ReadState::Readable)
        return std::nullopt;
    return TextFile::readAll(path);
}

// --- administrator contact -----------------------------------------------------------

void AdminContactSetup::load()
{
    contents = AdminContactFile::read();
}

TextFile::Result AdminContactSetup::save() const
{
    return AdminContactFile::write(contents);
}

// --- anti-spam -----------------------------------------------------------------------

void AntiSpamSetup::load()
{
    const QString text = TextFile::readAll(AntiSpamFile::FilePath);
    contents = text.isEmpty() ? AntiSpamFile::defaults() : AntiSpamFile::parse(text);
}

AntiSpamSetup::Result AntiSpamSetup::save() const
{
    if (AntiSpamFile::unstorable(contents.question) || AntiSpamFile::unstorable(contents.answer) ||
        AntiSpamFile::unstorable(contents.success))
        return {Outcome::Unstorable, {}};
    const TextFile::Result written = AntiSpamFile::write(contents);
    if (!written)
        return {Outcome::WriteFailed, written.error};
    return {};
}

// --- signature -----------------------------------------------------------------------

void SignatureSetup::load()
{
    const SignatureFile::Contents file = SignatureFile::read();
    on = file.on;
    separator = file.separator;
    signatureText = file.signatureText();
}

SignatureSetup::Result SignatureSetup::save() const
{
    // Off is checked first, so a switched-off save removes the file even when there is no
    // signature text.
    if (!on) {
        if (!SignatureFile::remove())
            return {Outcome::WriteFailed, QStringLiteral("файл не удалось удалить")};
        return {Outcome::Removed, {}};
    }
    if (signatureText.isEmpty())
        return {Outcome::NoSignature, {}};
    const TextFile::Result written = SignatureFile::write(separator, signatureText);
    if (!written)
        return {Outcome::WriteFailed, written.error};
    return {};
}

// --- vote ----------------------------------------------------------------------------

void VoteSetup::load()
{
    const std::optional<VoteFile::Definition> vote = VoteFile::read();
    running = vote.has_value();
    if (!vote)
        return;
    question = vote->question;
    options = vote->options;
}

VoteSetup::Result VoteSetup::apply()
{
    bool unstorable = VoteFile::unstorable(question);
    // The flag only accumulates. One bad option among many refuses the whole vote: a good question
    // with a bad second of three options gives Unstorable.
    for (const QString &option : options)
        unstorable = unstorable || VoteFile::unstorable(option);
    if (unstorable)
        return {Outcome::Unstorable, {}};
    const TextFile::Result written = VoteFile::write(question, options);
    if (!written)
        return {Outcome::WriteFailed, written.error};
    // running is set only after a successful write, so a failed apply leaves the window's state as
    // it was.
    running = true;
    return {};
}

QString VoteSetup::resultsText()
{
    QString text = QStringLiteral("Результаты голосваний:") + CrLf;
    for (const VoteFile::Count &count : VoteFile::results())
        text += CrLf + count.option + QStringLiteral(": ") + QString::number(count.votes);
    return text;
}

void VoteSetup::end()
{
    VoteFile::remove();
    question.clear();
    options.clear();
}
