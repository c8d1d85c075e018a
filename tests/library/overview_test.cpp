// SPDX-License-Identifier: MIT
// Overview replies: the head, the account element, the error form and the
// mail list section, each as a table of reply and whole outcome.
#include "support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test::mail;
using test::parse_and_describe;

using Case = test::ReplyCase;
using test::case_name;

// Every case in the tables below runs through both tests of this fixture. A case holds a name, a
// reply and the one-line text of the whole record, so a failure shows every field at once. Cases
// with a fourth string expect a different record on a platform that drops empty pieces. The tables
// build on a head known to be good and change one thing at a time, so that a refusal can be traced
// to that change.
class OverviewReply : public ::testing::TestWithParam<Case> {};

// The record is compared after failed parses too, because the parser leaves in place what it had
// read before the failing step. A reply without its fifth head piece still gives server, port,
// user and number.
TEST_P(OverviewReply, GivesTheRecordOfItsFailingStep) {
    // The record is filled with garbage before the parse, so the expected text also holds the
    // parser to setting the fields that it found nothing for.
    EXPECT_EQ(parse_and_describe(maild_parse_overview, GetParam().reply), GetParam().expected);
    // The same reply goes to the explaining code as well, so a case added to a table checks both
    // readers of the format.
    test::expect_explanation_agrees(maild_parse_overview, GetParam().reply);
}

// A platform that drops the empty pieces between separators gives the
// record of the whole split of its own pieces.
TEST_P(OverviewReply, GivesTheRecordOfTheWholeSplitWhenEmptyPiecesAreDropped) {
    // The switch must be on before the parse splits anything, and the destructor turns it off
    // again at the end of the test, so later tests see empty pieces kept.
    test::DroppingEmptyPieces dropping;
    EXPECT_EQ(parse_and_describe(maild_parse_overview, GetParam().reply), GetParam().when_dropped());
}

// The port is deliberately not 110, the value that a record shows when no account was read, so a
// port that was parsed can be told from one that was never set.
const std::string kAccount = "server:mx,port:995,user:u1";
// The three counts differ from each other, so a value stored in the wrong field changes the
// record. The leading tab lets the text follow any account element directly.
const std::string kCounters = "\tnumber:3\tnumber_new:1\tnumber_marked:2";
// The complete head has six pieces split at tabs: two words, the account and three counters. It
// must stay below the two strings it is built from, since globals of one file are initialised in
// order of definition.
const std::string kHead = "OK\toverview\t" + kAccount + kCounters;

// The record of a reply refused before its account was accepted: the strings are null rather than
// empty, and the port is 110 rather than 0. The refused accounts below expect it too, so nothing
// of a half-good account may remain.
const std::string kCleared =
    "result=0 server=null port=110 user=null number=0 new=0 marked=0 error=0 uid=null text=null mails=[]";
// The record of kHead without a mail list. Its number=3 and marked=2 come from the head's own
// counters, which shows in a case that no list was recounted.
const std::string kFilledHead =
    R"(result=1 server="mx" port=995 user="u1" number=3 new=1 marked=2 error=0 uid=null text=null mails=[])";

// Only the account varies while the words and counters around it stay valid, so a cleared record
// can come from nothing but the account.
std::string with_account(const std::string &account) { return "OK\toverview\t" + account + kCounters; }

// The head accepted, counters as given, and then the mail list.
std::string listed(int number, int marked, const std::string &mails) {
    // Number and marked are parameters because an accepted list replaces the head's counts with
    // its own. new=1 is fixed because it stays as the head gave it: with the empty section the
    // record has number=0 and marked=0, yet still new=1.
    return R"(result=1 server="mx" port=995 user="u1" number=)" + std::to_string(number) +
           " new=1 marked=" + std::to_string(marked) + " error=0 uid=null text=null mails=[" + mails + "]";
}

// The counters are read in order and the first one missing ends the parse. In MissingNumberNew the
// fifth piece is number_marked, so number=3 is kept, new and marked stay 0 and the result is 0. A
// counter skips leading white space, takes a sign and stops at the first byte that is no digit:
// "+7x" gives 7 and an empty value gives 0, neither being an error. ListWordWithoutMailTag lacks
// the closing bracket of the tag, so no list is seen and the head's 3 and 2 stand instead of a
// recount to 0.
INSTANTIATE_TEST_SUITE_P(Head, OverviewReply, ::testing::Values(
    Case{"Complete", kHead, kFilledHead},
    Case{"LaterPiecesIgnored", kHead + "\tnumber_more:9\tjunk", kFilledHead},
    Case{"MissingNumberNew", "OK\toverview\t" + kAccount + "\tnumber:3\tnumber_marked:2",
         R"(result=0 server="mx" port=995 user="u1" number=3 new=0 marked=0 error=0 uid=null text=null mails=[])"},
    Case{"MissingAllCounters", "OK\toverview\t" + kAccount,
         R"(result=0 server="mx" port=995 user="u1" number=0 new=0 marked=0 error=0 uid=null text=null mails=[])"},
    Case{"MissingAccount", "OK\toverview", kCleared},
    Case{"OkOnly", "OK", kCleared},
    Case{"TrailingSpaceAfterOk", "OK \toverview\t" + kAccount + kCounters, kCleared},
    Case{"LowerCaseOk", "ok\toverview\t" + kAccount + kCounters, kCleared},
    Case{"KeywordsSwapped", "overview\tOK\t" + kAccount + kCounters, kCleared},
    // The head's words are whole pieces, not prefixes either way.
    Case{"OkWordAndMore", "OKAY\toverview\t" + kAccount + kCounters, kCleared},
    Case{"OkWordCut", "O\toverview\t" + kAccount + kCounters, kCleared},
    Case{"OverviewWordAndOneMore", "OK\toverviews\t" + kAccount + kCounters, kCleared},
    Case{"OverviewWordCut", "OK\toverv\t" + kAccount + kCounters, kCleared},
    Case{"BodyKeyword", "OK\tbody\t" + kAccount + kCounters, kCleared},
    Case{"Empty", "", kCleared},
    Case{"CountersSignedAndSpaced", "OK\toverview\t" + kAccount + "\tnumber: -5\tnumber_new:+7x\tnumber_marked:",
         R"(result=1 server="mx" port=995 user="u1" number=-5 new=7 marked=0 error=0 uid=null text=null mails=[])"},
    Case{"CountersAfterWhiteSpace", "OK\toverview\t" + kAccount + "\tnumber:\n\v\f\r 3\tnumber_new: 1\tnumber_marked:\v2",
         kFilledHead},
    // Out-of-range counters clamp to the int range instead of overflowing.
    Case{"CountersClamped", "OK\toverview\t" + kAccount + "\tnumber:99999999999\tnumber_new:-99999999999\tnumber_marked:2147483648",
         R"(result=1 server="mx" port=995 user="u1" number=2147483647 new=-2147483648 marked=2147483647 error=0 uid=null text=null mails=[])"},
    // A clamp that starts one digit early keeps none of these.
    Case{"CountersOneDigitShortOfTheLimitsKept", "OK\toverview\t" + kAccount + "\tnumber:2147483640\tnumber_new:-2147483641\tnumber_marked:214748364",
         R"(result=1 server="mx" port=995 user="u1" number=2147483640 new=-2147483641 marked=214748364 error=0 uid=null text=null mails=[])"},
    Case{"CountersAtTheLimitsKept", "OK\toverview\t" + kAccount + "\tnumber:2147483647\tnumber_new:-2147483648\tnumber_marked:0",
         R"(result=1 server="mx" port=995 user="u1" number=2147483647 new=-2147483648 marked=0 error=0 uid=null text=null mails=[])"},
    Case{"CountersFirstPastTheLimitsClamp", "OK\toverview\t" + kAccount + "\tnumber:2147483648\tnumber_new:-2147483649\tnumber_marked:21474836470",
         R"(result=1 server="mx" port=995 user="u1" number=2147483647 new=-2147483648 marked=2147483647 error=0 uid=null text=null mails=[])"},
    Case{"ListWordWithoutMailTag", kHead + "\tlist:<_mail", kFilledHead},
    Case{"NewlinesInsidePieces", "OK\toverview\tserver:m\nx,port:995,user:u\n1" + kCounters,
         R"(result=1 server="m\nx" port=995 user="u\n1" number=3 new=1 marked=2 error=0 uid=null text=null mails=[])"}
), case_name<::testing::TestParamInfo<Case>>);

// The account is all or nothing: server, port and user must be its first three comma pieces, in
// that order, and otherwise even a good server is not kept. Pieces after the user are ignored. The
// port is first clamped to the int range and then cut to its low 16 bits. So 65561 becomes 65561 -
// 65536 = 25, -1 becomes 65535, and 99999999999 becomes 2147483647 and then 65535; cutting without
// the clamp would give 59391.
INSTANTIATE_TEST_SUITE_P(Account, OverviewReply, ::testing::Values(
    Case{"OnlyServerAndPort", with_account("server:mx,port:995"), kCleared},
    Case{"PortKeepsLow16Bits", with_account("server:mx,port:65561,user:u1"),
         R"(result=1 server="mx" port=25 user="u1" number=3 new=1 marked=2 error=0 uid=null text=null mails=[])"},
    Case{"PortEmpty", with_account("server:mx,port:,user:u1"),
         R"(result=1 server="mx" port=0 user="u1" number=3 new=1 marked=2 error=0 uid=null text=null mails=[])"},
    Case{"PortNegative", with_account("server:mx,port:-1,user:u1"),
         R"(result=1 server="mx" port=65535 user="u1" number=3 new=1 marked=2 error=0 uid=null text=null mails=[])"},
    Case{"PortHugeClampsFirst", with_account("server:mx,port:99999999999,user:u1"),
         R"(result=1 server="mx" port=65535 user="u1" number=3 new=1 marked=2 error=0 uid=null text=null mails=[])"},
    Case{"EmptyHostAndUser", with_account("server:,port:995,user:"),
         R"(result=1 server="" port=995 user="" number=3 new=1 marked=2 error=0 uid=null text=null mails=[])"},
    Case{"ExtraPieceBeforePort", with_account("server:mx,x:1,port:995,user:u1"), kCleared},
    Case{"ExtraPiecesAfterUser", with_account("server:mx,port:995,user:u1,tls:1,,"),
         kFilledHead},
    Case{"ThirdPieceNotUser", with_account("server:mx,port:995,name:u1"), kCleared},
    Case{"PiecesInOtherOrder", with_account("port:995,server:mx,user:u1"), kCleared},
    Case{"PrefixCaseMatters", with_account("Server:mx,port:995,user:u1"), kCleared}
), case_name<::testing::TestParamInfo<Case>>);

// This form is read by position as well as by pieces. "ERROR", a tab and "overview" fill bytes 0
// to 13, the code starts at byte 15 and the message at byte 19, which fits a code of three
// characters. The message runs to the next tab. The account may follow a message or come right
// after the code. The piece after the account, whatever it holds, replaces the message, as
// "number:3" does in SuccessPiecesIgnored. Code and message survive a bad account, but the result
// is then 0.
INSTANTIATE_TEST_SUITE_P(ErrorForm, OverviewReply, ::testing::Values(
    Case{"MessageAndAccount", "ERROR\toverview\t503\tBusy\tserver:mx,port:995,user:u1",
         R"(result=1 server="mx" port=995 user="u1" number=0 new=0 marked=0 error=503 uid=null text="Busy" mails=[])"},
    Case{"DetailAfterAccount", "ERROR\toverview\t503\tBusy\tserver:mx,port:995,user:u1\tretry later\tignored",
         R"(result=1 server="mx" port=995 user="u1" number=0 new=0 marked=0 error=503 uid=null text="retry later" mails=[])"},
    Case{"NoAccount", "ERROR\toverview\t503\tBusy",
         "result=0 server=null port=110 user=null number=0 new=0 marked=0 error=503 uid=null text=null mails=[]"},
    Case{"KeywordOnly", "ERROR\toverview", kCleared},
    Case{"EndsBeforeCode", "ERROR\toverview\t", kCleared},
    Case{"ShortCode", "ERROR\toverview\t7",
         "result=0 server=null port=110 user=null number=0 new=0 marked=0 error=7 uid=null text=null mails=[]"},
    // Byte 14 is skipped whatever it is: the form is known by its first 14 bytes.
    Case{"SpaceAfterKeyword", "ERROR\toverview 503\tBusy\tserver:mx,port:995,user:u1",
         R"(result=1 server="mx" port=995 user="u1" number=0 new=0 marked=0 error=503 uid=null text="Busy" mails=[])"},
    Case{"CodeAfterSpace", "ERROR\toverview\t 42\tBusy\tserver:mx,port:995,user:u1",
         R"(result=1 server="mx" port=995 user="u1" number=0 new=0 marked=0 error=42 uid=null text="Busy" mails=[])"},
    Case{"CodeNotDigits", "ERROR\toverview\tabc\tBusy\tserver:mx,port:995,user:u1",
         R"(result=1 server="mx" port=995 user="u1" number=0 new=0 marked=0 error=0 uid=null text="Busy" mails=[])"},
    Case{"AccountRightAfterCode", "ERROR\toverview\t503\tserver:mx,port:995,user:u1",
         R"(result=1 server="mx" port=995 user="u1" number=0 new=0 marked=0 error=503 uid=null text="server:mx,port:995,user:u1" mails=[])"},
    Case{"EmptyMessage", "ERROR\toverview\t503\t\tserver:mx,port:995,user:u1",
         R"(result=1 server="mx" port=995 user="u1" number=0 new=0 marked=0 error=503 uid=null text="" mails=[])"},
    // The account starts where the code would be: the message is the
    // account element from position 19 on.
    Case{"AccountInsteadOfCode", "ERROR\toverview\tserver:mx,port:995,user:u1",
         R"(result=1 server="mx" port=995 user="u1" number=0 new=0 marked=0 error=0 uid=null text="er:mx,port:995,user:u1" mails=[])"},
    Case{"BadAccount", "ERROR\toverview\t503\tBusy\tserver:mx",
         R"(result=0 server=null port=110 user=null number=0 new=0 marked=0 error=503 uid=null text="Busy" mails=[])"},
    Case{"SuccessPiecesIgnored", "ERROR\toverview\t404\tGone\tserver:mx,port:995,user:u1\tnumber:3\tlist:<_mail>",
         R"(result=1 server="mx" port=995 user="u1" number=0 new=0 marked=0 error=404 uid=null text="number:3" mails=[])"}
), case_name<::testing::TestParamInfo<Case>>);

// A platform may drop the empty pieces between separators; a later piece
// then takes the place of the empty one, as in the whole split.
INSTANTIATE_TEST_SUITE_P(EmptyPieces, OverviewReply, ::testing::Values(
    Case{"BeforeTheAccount", "OK\toverview\t\t" + kAccount + kCounters, kCleared, kFilledHead},
    Case{"BeforeTheAccountAndMorePieces", "OK\toverview\t\t" + kAccount + kCounters + "\tmore\tpieces", kCleared,
         kFilledHead},
    Case{"InTheAccount", with_account("server:mx,,port:995,user:u1"), kCleared, kFilledHead},
    Case{"InTheAccountAndMorePieces", with_account("server:mx,,port:995,user:u1,tls:1"), kCleared, kFilledHead},
    Case{"ThirdAccountPiece", with_account("server:mx,port:995,,user:u1"), kCleared, kFilledHead},
    Case{"AmongTheCounters", "OK\toverview\t" + kAccount + "\tnumber:3\t\tnumber_new:1\tnumber_marked:2",
         R"(result=0 server="mx" port=995 user="u1" number=3 new=0 marked=0 error=0 uid=null text=null mails=[])",
         kFilledHead},
    Case{"SixthPiece", "OK\toverview\t" + kAccount + "\tnumber:3\tnumber_new:1\t\tnumber_marked:2",
         R"(result=0 server="mx" port=995 user="u1" number=3 new=1 marked=0 error=0 uid=null text=null mails=[])",
         kFilledHead},
    Case{"AfterTheHead", kHead + "\t\t\tjunk", kFilledHead},
    Case{"BeforeTheDetail", "ERROR\toverview\t503\tBusy\tserver:mx,port:110,user:u1\t\ttry later",
         R"(result=1 server="mx" port=110 user="u1" number=0 new=0 marked=0 error=503 uid=null text="" mails=[])",
         R"(result=1 server="mx" port=110 user="u1" number=0 new=0 marked=0 error=503 uid=null text="try later" mails=[])"},
    // Runs of empty pieces before and after where the split is cut, so that
    // the second cut must count only the pieces that the platform gave.
    Case{"RunsInTheAccount", with_account("server:mx,,,port:995,,,user:u1,,,tls:1,,,x"), kCleared, kFilledHead},
    Case{"RunsInTheHead",
         "OK\t\t\toverview\t\t\t" + kAccount + "\t\t\tnumber:3\t\t\tnumber_new:1\t\t\tnumber_marked:2\t\t\tjunk\t\t",
         kCleared, kFilledHead},
    Case{"RunsAroundTheDetail", "ERROR\toverview\t503\tBusy\tserver:mx,,,port:110,,,user:u1\t\t\t\ttry later\t\t\tmore",
         R"(result=0 server=null port=110 user=null number=0 new=0 marked=0 error=503 uid=null text="" mails=[])",
         R"(result=1 server="mx" port=110 user="u1" number=0 new=0 marked=0 error=503 uid=null text="try later" mails=[])"},
    // The piece after the last separator stays on every platform.
    Case{"DetailEmptyAtTheEnd", "ERROR\toverview\t503\tBusy\tserver:mx,port:110,user:u1\t",
         R"(result=1 server="mx" port=110 user="u1" number=0 new=0 marked=0 error=503 uid=null text="" mails=[])"}
), case_name<::testing::TestParamInfo<Case>>);

// These strings are built during static initialisation by a function from another source file.
// That works in any link order because mail() uses no global object of its own file.
const std::string kRead = mail("a@x", "Hi", "1", "100", "read", "yes");
// The two mails differ in every field, so an entry that takes a value from its neighbour, or a
// list in the wrong order, changes the text.
const std::string kNew = mail("b@x", "Yo", "2", "200", "new", "mostlikely");
// The record text names the uid first, although the reply carries it third. The state word "read"
// becomes 1 and the attach word "yes" becomes 2.
const std::string kReadEntry = R"({uid="1" from="a@x" subject="Hi" date=100 state=1 attach=2})";
// The word "new" becomes state 0 and "mostlikely" becomes attach 1. Only the other mail counts as
// marked, hence marked=1 when both are listed.
const std::string kNewEntry = R"({uid="2" from="b@x" subject="Yo" date=200 state=0 attach=1})";

// The head in front claims 3 mails with 2 marked, so a case whose list holds other numbers also
// proves that the counts were taken from the list.
std::string with_list(const std::string &section) { return kHead + "\tlist:" + section; }

// Only date, state and attach can be replaced. Another field name would leave all the defaults in
// place and the case would test nothing.
std::string one_mail(const std::string &field, const std::string &value) {
    // The defaults of all three fields read as 0, so a value other than 0 in the entry can only
    // come from the field under test. The reverse does not hold: an unknown state word gives 0
    // just as "new" does.
    std::string date = field == "date" ? value : "0";
    std::string state = field == "state" ? value : "new";
    std::string attach = field == "attach" ? value : "no";
    // The fixed letters for sender, subject and uid must match those that one_entry() writes out.
    return with_list(mail("f", "s", "u", date, state, attach));
}

// The date is passed as text and not as a number, so that a case can spell out the limits of the
// 64-bit range exactly as the record prints them.
std::string one_entry(const std::string &date, int state, int attach) {
    // Only state 1 counts as marked. An invisible mail, state 2, raises number to 1 but leaves
    // marked at 0.
    return listed(1, state == 1 ? 1 : 0,
                  R"({uid="u" from="f" subject="s" date=)" + date + " state=" + std::to_string(state) +
                      " attach=" + std::to_string(attach) + "}");
}

// The section is cut at each "<_mail>", and a piece must start with "<_from>" and hold the six
// fields in order with nothing between them. The first piece that fails ends the walk: the mails
// before it stay and those after it are lost, even good ones, as SecondMissingAttachEndsTheWalk
// shows with a good third mail. The result stays 1 even when no mail is taken. State and attach
// words must match whole and in lower case, or they read as 0. DateAfter2038 would come out as
// -192522496 if it were cut to a signed 32-bit value.
INSTANTIATE_TEST_SUITE_P(ListSection, OverviewReply, ::testing::Values(
    Case{"EmptySection", with_list("<_mail>"), listed(0, 0, "")},
    Case{"TwoMailsRecounted", with_list(kRead + kNew), listed(2, 1, kReadEntry + ", " + kNewEntry)},
    Case{"NotParsedWhenHeadFails", "OK\toverview\t" + kAccount + "\tnumber:3\tlist:" + kRead,
         R"(result=0 server="mx" port=995 user="u1" number=3 new=0 marked=0 error=0 uid=null text=null mails=[])"},
    Case{"StateInvisible", one_mail("state", "invisible"), one_entry("0", 2, 0)},
    Case{"StateCaseMatters", one_mail("state", "Read"), one_entry("0", 0, 0)},
    Case{"StatePrefixIsNotAWord", one_mail("state", "reader"), one_entry("0", 0, 0)},
    Case{"StateWordAndOneMore", one_mail("state", "reads"), one_entry("0", 0, 0)},
    Case{"StateInvisibleAndOneMore", one_mail("state", "invisiblex"), one_entry("0", 0, 0)},
    Case{"StateReadCut", one_mail("state", "rea"), one_entry("0", 0, 0)},
    Case{"StateInvisibleCut", one_mail("state", "invisibl"), one_entry("0", 0, 0)},
    Case{"AttachYes", one_mail("attach", "yes"), one_entry("0", 0, 2)},
    Case{"AttachOtherWord", one_mail("attach", "YES"), one_entry("0", 0, 0)},
    Case{"AttachYesAndMore", one_mail("attach", "yesno"), one_entry("0", 0, 0)},
    Case{"AttachMostlikelyAndOneMore", one_mail("attach", "mostlikelyx"), one_entry("0", 0, 0)},
    Case{"AttachYesCut", one_mail("attach", "ye"), one_entry("0", 0, 0)},
    Case{"AttachMostlikelyCut", one_mail("attach", "mostlikel"), one_entry("0", 0, 0)},
    Case{"DateDigitsThenLetters", one_mail("date", "123abc"), one_entry("123", 0, 0)},
    Case{"DateNegative", one_mail("date", "-86400"), one_entry("-86400", 0, 0)},
    Case{"DateEmpty", one_mail("date", ""), one_entry("0", 0, 0)},
    Case{"DateLeadingSpaceAndPlus", one_mail("date", " \t+42"), one_entry("42", 0, 0)},
    Case{"DateAfterEveryWhiteSpaceByte", one_mail("date", "\t\n\v\f\r 42"), one_entry("42", 0, 0)},
    // Dates past 2038 keep their value instead of wrapping to 32 bits.
    Case{"DateAfter2038", one_mail("date", "4102444800"), one_entry("4102444800", 0, 0)},
    Case{"DateClampedTo64Bits", one_mail("date", "99999999999999999999"), one_entry("9223372036854775807", 0, 0)},
    Case{"DateClampedNegative", one_mail("date", "-99999999999999999999"), one_entry("-9223372036854775808", 0, 0)},
    Case{"DateOneDigitShortOfTheLimitKept", one_mail("date", "9223372036854775800"), one_entry("9223372036854775800", 0, 0)},
    Case{"DateOneDigitShortOfTheNegativeLimitKept", one_mail("date", "-9223372036854775801"), one_entry("-9223372036854775801", 0, 0)},
    Case{"DateAtTheLimitsKept", one_mail("date", "-9223372036854775808"), one_entry("-9223372036854775808", 0, 0)},
    Case{"DateFirstPastTheLimitClamps", one_mail("date", "9223372036854775808"), one_entry("9223372036854775807", 0, 0)},
    Case{"DateFirstPastTheNegativeLimitClamps", one_mail("date", "-9223372036854775809"), one_entry("-9223372036854775808", 0, 0)},
    Case{"SecondMissingAttachEndsTheWalk",
         with_list(kRead + "<_mail><_from>b</_from><_subject>s</_subject><_uid>2</_uid><_date_sec>1</_date_sec><_state>new</_state>" + kNew),
         listed(1, 1, kReadEntry)},
    // A closing tag is looked for after its opening tag only: the uid's,
    // though it stands in the subject before, does not end the uid.
    Case{"ClosingTagOnlyAfterItsOpeningTag",
         with_list("<_mail><_from>a</_from><_subject>x</_uid>y</_subject><_uid>U</_uid><_date_sec>1</_date_sec><_state>new</_state><_attach>no</_attach>"),
         listed(1, 0, R"({uid="U" from="a" subject="x</_uid>y" date=1 state=0 attach=0})")},
    Case{"SpaceBetweenTags", with_list("<_mail><_from>a</_from> <_subject>s</_subject><_uid>1</_uid><_date_sec>1</_date_sec><_state>read</_state><_attach>yes</_attach>"),
         listed(0, 0, "")},
    Case{"MissingClosingTag", with_list("<_mail><_from>a</_from><_subject>s<_uid>1</_uid><_date_sec>1</_date_sec><_state>read</_state><_attach>yes</_attach>"),
         listed(0, 0, "")},
    Case{"PieceNotStartingWithFrom", with_list("<_mail> " + kRead.substr(7)), listed(0, 0, "")},
    Case{"EmptyFirstPiece", with_list("<_mail>" + kRead), listed(0, 0, "")},
    Case{"TrailingMailTagEndsTheWalk", with_list(kRead + "<_mail>"), listed(1, 1, kReadEntry)},
    Case{"TextAfterAttachIgnored", with_list(kRead + "</_mail>\tjunk" + kNew + "</_mail>"),
         listed(2, 1, kReadEntry + ", " + kNewEntry)},
    Case{"TabsAndNewlinesInFields", with_list(mail("A <a@x>", "one\ttwo\nthree", "u\t1", "5", "read", "no")),
         listed(1, 1, R"({uid="u\t1" from="A <a@x>" subject="one\ttwo\nthree" date=5 state=1 attach=0})")},
    Case{"EmptyFields", with_list(mail("", "", "", "", "", "")),
         listed(1, 0, R"({uid="" from="" subject="" date=0 state=0 attach=0})")},
    Case{"RepeatedUidsAllTaken", with_list(kRead + kRead), listed(2, 2, kReadEntry + ", " + kReadEntry)},
    Case{"ListMarkerAfterAPartialOne", kHead + "\tlist:<_mai\tlist:" + kRead, listed(1, 1, kReadEntry)},
    Case{"ClosingTagsAfterPartialOnes", with_list(mail("<a</_fro</_</<", "s<</_subjec", "1", "1", "read", "no")),
         listed(1, 1, R"({uid="1" from="<a</_fro</_</<" subject="s<</_subjec" date=1 state=1 attach=0})")},
    Case{"PieceEndsInsideAClosingTag", with_list(kRead + kNew.substr(0, kNew.size() - 2)), listed(1, 1, kReadEntry)},
    Case{"ListMarkerInsideSubject", with_list(mail("a", "x\tlist:<_y>", "1", "1", "read", "no")),
         listed(1, 1, R"({uid="1" from="a" subject="x\tlist:<_y>" date=1 state=1 attach=0})")}
), case_name<::testing::TestParamInfo<Case>>);

} // namespace
