// SPDX-License-Identifier: MIT
// Body replies, success and error forms, as a table of reply and outcome.
#include "support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test::parse_and_describe;

using Case = test::ReplyCase;
using test::case_name;

class BodyReply : public ::testing::TestWithParam<Case> {};

// A platform that drops the empty pieces between separators gives the
// record of the whole split of its own pieces.
TEST_P(BodyReply, GivesTheRecordOfTheWholeSplitWhenEmptyPiecesAreDropped) {
    test::DroppingEmptyPieces dropping;
    EXPECT_EQ(parse_and_describe(maild_parse_body, GetParam().reply), GetParam().when_dropped());
}

TEST_P(BodyReply, GivesTheRecordOfItsFailingStep) {
    EXPECT_EQ(parse_and_describe(maild_parse_body, GetParam().reply), GetParam().expected);
    test::expect_explanation_agrees(maild_parse_body, GetParam().reply);
}

const std::string kHead = "OK\tbody\tserver:mx,port:995,user:u1";
const std::string kInfo = "\tinfo:<_mail><_uid>";
const std::string kClose = "</_uid></_mail>\tbody:";
const std::string kCleared =
    "result=0 server=null port=110 user=null number=0 new=0 marked=0 error=0 uid=null text=null mails=[]";

std::string filled(const char *result, const std::string &uid, const std::string &text) {
    return std::string("result=") + result + R"( server="mx" port=995 user="u1" number=0 new=0 marked=0 error=0 uid=)" +
           uid + " text=" + text + " mails=[]";
}

std::string error_record(const char *error, const std::string &server, const char *port, const std::string &user,
                         const std::string &text) {
    return std::string("result=0 server=") + server + " port=" + port + " user=" + user +
           " number=0 new=0 marked=0 error=" + error + " uid=null text=" + text + " mails=[]";
}

INSTANTIATE_TEST_SUITE_P(Success, BodyReply, ::testing::Values(
    Case{"BodyWithTab", kHead + kInfo + "42" + kClose + "Hello\tworld\n", filled("1", R"("42")", R"("Hello\tworld\n")")},
    Case{"EndsAfterBodyMarker", kHead + kInfo + "42" + kClose, filled("1", R"("42")", "null")},
    Case{"EmptyUid", kHead + kInfo + kClose + "x", filled("1", R"("")", R"("x")")},
    Case{"BodyHoldsTheClosingMarkerAgain", kHead + kInfo + "42" + kClose + "a" + kClose + "b",
         filled("1", R"("42")", R"("a</_uid></_mail>\tbody:b")")},
    Case{"MoreAccountPiecesIgnored", "OK\tbody\tserver:mx,port:995,user:u1,x" + kInfo + "1" + kClose + "b",
         R"(result=1 server="mx" port=995 user="u1" number=0 new=0 marked=0 error=0 uid="1" text="b" mails=[])"},
    Case{"NoInfoMarker", kHead + "\tbody:x", kCleared},
    Case{"InfoMarkerAtTheEnd", kHead + kInfo, kCleared},
    Case{"TruncatedInfoMarker", kHead + "\tinfo:<_mail><_ui", kCleared},
    Case{"NoClosingMarker", kHead + kInfo + "42</_uid></_mail>\tbod", filled("0", "null", "null")},
    // A search that stops at each '<' must not lose the marker behind a
    // partial one.
    Case{"ClosingMarkerAfterAPartialOne", kHead + kInfo + "4</_uid></_mail>\tbod" + kClose + "b",
         filled("1", R"("4</_uid></_mail>\tbod")", R"("b")")},
    Case{"AccountNotServerFirst", "OK\tbody\tserverX:mx,port:995,user:u1" + kInfo + "1" + kClose + "b", kCleared},
    Case{"AccountWithoutUser", "OK\tbody\tserver:mx,port:995" + kInfo + "1" + kClose + "b", kCleared},
    Case{"OverviewReply", "OK\toverview\tserver:mx,port:995,user:u1\tnumber:1\tnumber_new:0\tnumber_marked:0", kCleared},
    Case{"KeywordOnly", "OK\tbody\tserver", kCleared},
    Case{"Empty", "", kCleared}
), case_name<::testing::TestParamInfo<Case>>);

const std::string kError = "ERROR\tbody\t404\tNo such mail";

// A platform may drop the empty pieces between separators; a later piece
// then takes the place of the empty one, as in the whole split.
INSTANTIATE_TEST_SUITE_P(EmptyPieces, BodyReply, ::testing::Values(
    Case{"InTheAccount", "OK\tbody\tserver:mx,,port:995,user:u1" + kInfo + "U7" + kClose + "hello", kCleared,
         filled("1", R"("U7")", R"("hello")")},
    Case{"InTheErrorFormsAccount", kError + "\tserver:mx,,port:995,user:u1",
         error_record("404", "null", "110", "null", R"("No such mail\tserver:mx,,port:995,user:u1")"),
         error_record("404", R"("mx")", "995", R"("u1")", R"("No such mail\tserver:mx,,port:995,user:u1")")}
), case_name<::testing::TestParamInfo<Case>>);

INSTANTIATE_TEST_SUITE_P(ErrorForm, BodyReply, ::testing::Values(
    Case{"MessageAndAccount", kError + "\tserver:mx,port:995,user:u1",
         error_record("404", R"("mx")", "995", R"("u1")", R"("No such mail\tserver:mx,port:995,user:u1")")},
    Case{"NoAccount", kError, error_record("404", "null", "110", "null", R"("No such mail")")},
    Case{"AccountRunsToTheEnd", kError + "\tserver:mx,port:995,user:u1" + kInfo + "42" + kClose + "Hi",
         error_record("404", R"("mx")", "995", R"("u1\tinfo:<_mail><_uid>42</_uid></_mail>\tbody:Hi")",
                      R"("No such mail\tserver:mx,port:995,user:u1\tinfo:<_mail><_uid>42</_uid></_mail>\tbody:Hi")")},
    // "\tserver:" may start at the keyword's own tab: the code is then
    // "ser", no number, and the text starts inside the marker.
    Case{"AccountRightAfterKeyword", "ERROR\tbody\tserver:mx,port:995,user:u1",
         error_record("0", R"("mx")", "995", R"("u1")", R"("er:mx,port:995,user:u1")")},
    // The marker's tab is the byte skipped after the code.
    Case{"AccountRightAfterCode", "ERROR\tbody\t404\tserver:mx,port:995,user:u1",
         error_record("404", R"("mx")", "995", R"("u1")", R"("server:mx,port:995,user:u1")")},
    Case{"BadAccount", kError + "\tserver:mx", error_record("404", "null", "110", "null", R"("No such mail\tserver:mx")")},
    Case{"KeywordOnly", "ERROR\tbody\t", error_record("0", "null", "110", "null", R"("")")},
    Case{"OneDigit", "ERROR\tbody\t4", error_record("4", "null", "110", "null", R"("")")},
    Case{"CodeOnly", "ERROR\tbody\t404", error_record("404", "null", "110", "null", R"("")")},
    Case{"CodeAndSkippedByte", "ERROR\tbody\t404\t", error_record("404", "null", "110", "null", R"("")")},
    Case{"OneByteOfMessage", "ERROR\tbody\t404\tX", error_record("404", "null", "110", "null", R"("X")")},
    Case{"CodeNotDigits", "ERROR\tbody\tx04\tm", error_record("0", "null", "110", "null", R"("m")")},
    Case{"FourDigitsReadAsThree", "ERROR\tbody\t4041m", error_record("404", "null", "110", "null", R"("m")")}
), case_name<::testing::TestParamInfo<Case>>);

} // namespace
