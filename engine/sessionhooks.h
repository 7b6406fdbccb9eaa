#pragma once

#include "session/icqsession.h"

class AnswerEngine;

// Puts the ban check, the message log and the answer pipeline into the incoming
// reader's hooks; the distribution, if any, stays as it is. The reader's ban check is
// the only one a message meets: it stands before the distribution and the log, which a
// banned sender's message must not reach, and the pipeline has none of its own.
void addEngineHooks(MessageHooks &hooks, AnswerEngine &engine);

// Puts the checks every message meets first into the reader's hooks: a text whose last
// character the bot does not take gets the refusal, the watchdog's probe is noted on the
// session, and the version question gets the version.
void addFirstChecks(MessageHooks &hooks, IcqSession &session);
