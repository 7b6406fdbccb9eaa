#pragma once

// Window roster keys and control names that code below the windows needs too: the
// tutorial's steps, the support topics, and windows that open a window of a library
// they do not link. The values are the operator's documentation's names; each
// window's class refers to its key here, so each name is written once.
namespace WindowKeys {

inline constexpr char Settings[] = "Form1";
inline constexpr char SendMessage[] = "Form2";
inline constexpr char BlacklistEntry[] = "Form6";
inline constexpr char CommandManager[] = "Form9";
inline constexpr char GroupManager[] = "Form11";
inline constexpr char CommandWizard[] = "Form12";
inline constexpr char AnswerPages[] = "Form14";
inline constexpr char HelpEmbedding[] = "Form36";
inline constexpr char Login[] = "fMain";
// The tray host: never shown for long, its caption is its name.
inline constexpr char TrayHost[] = "Form21";

// The support window's clickable topic labels.
namespace SupportTopicLinks {
inline constexpr char Bug[] = "Label5";
inline constexpr char GrammarMistake[] = "Label6";
inline constexpr char Question[] = "Label7";
inline constexpr char Suggestion[] = "Label8";
} // namespace SupportTopicLinks

} // namespace WindowKeys
