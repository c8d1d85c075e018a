// SPDX-License-Identifier: MIT
// Fails each allocating call of a parse in turn, once alone (transient) and
// once with every later call failing too (persistent), and checks the exact
// record that the failing step leaves, the restored reply and that nothing
// is live after the release.
#include "sweep.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test::mail;
using test::Outcome;
using test::Sweep;

const std::string kAccount = "server:mx,port:995,user:u1";
const std::string kCleared =
    "result=0 server=null port=110 user=null number=0 new=0 marked=0 error=0 uid=null text=null mails=[]";

std::string account_result(const char *result, const char *server, const char *user, const char *tail) {
    return std::string("result=") + result + " server=" + server + " port=995 user=" + user + " " + tail;
}

// Calls: 1 head split, 2 account split, 3 server copy, 4 user copy.
const Sweep kHeadOnly{
    "HeadOnly", maild_parse_overview,
    "OK\toverview\t" + kAccount + "\tnumber:3\tnumber_new:1\tnumber_marked:2",
    {{1, 2, kCleared},
     {3, 3, account_result("0", "null", "\"u1\"", "number=0 new=0 marked=0 error=0 uid=null text=null mails=[]")},
     {4, 4, account_result("0", "\"mx\"", "null", "number=0 new=0 marked=0 error=0 uid=null text=null mails=[]")}},
    {{1, 2, kCleared},
     {3, 3, account_result("0", "null", "null", "number=0 new=0 marked=0 error=0 uid=null text=null mails=[]")},
     {4, 4, account_result("0", "\"mx\"", "null", "number=0 new=0 marked=0 error=0 uid=null text=null mails=[]")}},
};

// On a platform that drops empty pieces, the head's cut gives one piece too
// few and the head is split again. Calls: 1 head split at the cut, 2 head
// split again, 3 account split, 4 server copy, 5 user copy.
const Sweep kHeadSplitAgain{
    "HeadSplitAgainOnADroppingPlatform", maild_parse_overview,
    "OK\toverview\t\t" + kAccount + "\tnumber:3\tnumber_new:1\tnumber_marked:2",
    {{1, 3, kCleared},
     {4, 4, account_result("0", "null", "\"u1\"", "number=0 new=0 marked=0 error=0 uid=null text=null mails=[]")},
     {5, 5, account_result("0", "\"mx\"", "null", "number=0 new=0 marked=0 error=0 uid=null text=null mails=[]")}},
    {{1, 3, kCleared},
     {4, 4, account_result("0", "null", "null", "number=0 new=0 marked=0 error=0 uid=null text=null mails=[]")},
     {5, 5, account_result("0", "\"mx\"", "null", "number=0 new=0 marked=0 error=0 uid=null text=null mails=[]")}},
    true,
};

const std::string kEntry1 = R"({uid="1" from="a@x" subject="Hi" date=100 state=1 attach=2})";
const std::string kEntry2 = R"({uid="2" from="b@x" subject="Yo" date=200 state=0 attach=0})";

std::string listed(const char *counts, const std::string &mails) {
    return account_result("1", "\"mx\"", "\"u1\"", counts) + " error=0 uid=null text=null mails=[" + mails + "]";
}

// Calls: 1-4 as above, 5 working copy, 6-7 appends, 8-13 the six field
// copies of mail 1, 14 its entry, 15-20 and 21 the same for mail 2.
const Sweep kTwoMails{
    "TwoMails", maild_parse_overview,
    "OK\toverview\t" + kAccount + "\tnumber:9\tnumber_new:4\tnumber_marked:7\tlist:" +
        mail("a@x", "Hi", "1", "100", "read", "yes") + mail("b@x", "Yo", "2", "200", "new", "no"),
    {{1, 2, kCleared},
     {3, 3, account_result("0", "null", "\"u1\"", "number=0 new=0 marked=0 error=0 uid=null text=null mails=[]")},
     {4, 4, account_result("0", "\"mx\"", "null", "number=0 new=0 marked=0 error=0 uid=null text=null mails=[]")},
     {5, 13, listed("number=0 new=4 marked=0", "")},
     {14, 14, listed("number=1 new=4 marked=0", kEntry2)},
     {15, 21, listed("number=1 new=4 marked=1", kEntry1)}},
    {{1, 2, kCleared},
     {3, 3, account_result("0", "null", "null", "number=0 new=0 marked=0 error=0 uid=null text=null mails=[]")},
     {4, 4, account_result("0", "\"mx\"", "null", "number=0 new=0 marked=0 error=0 uid=null text=null mails=[]")},
     {5, 14, listed("number=0 new=4 marked=0", "")},
     {15, 21, listed("number=1 new=4 marked=1", kEntry1)}},
};

std::string error_result(const char *result, const char *server, const char *port, const char *user,
                         const char *text) {
    return std::string("result=") + result + " server=" + server + " port=" + port + " user=" + user +
           " number=0 new=0 marked=0 error=503 uid=null text=" + text + " mails=[]";
}

// Calls: 1 split after "\tserver:", 2 text copy, 3 account split, 4 server
// copy, 5 user copy. Without the first split the account element runs to
// the end of the reply, detail included, and the message becomes the text.
const Sweep kErrorWithDetail{
    "ErrorWithDetail", maild_parse_overview,
    "ERROR\toverview\t503\tBusy\t" + kAccount + "\tretry later",
    {{1, 1, error_result("1", "\"mx\"", "995", "\"u1\\tretry later\"", "\"Busy\"")},
     {2, 2, error_result("1", "\"mx\"", "995", "\"u1\"", "null")},
     {3, 3, error_result("0", "null", "110", "null", "\"retry later\"")},
     {4, 4, error_result("0", "null", "995", "\"u1\"", "\"retry later\"")},
     {5, 5, error_result("0", "\"mx\"", "995", "null", "\"retry later\"")}},
    {{1, 1, error_result("0", "null", "110", "null", "null")},
     {2, 2, error_result("0", "null", "110", "null", "null")},
     {3, 3, error_result("0", "null", "110", "null", "\"retry later\"")},
     {4, 4, error_result("0", "null", "995", "null", "\"retry later\"")},
     {5, 5, error_result("0", "\"mx\"", "995", "null", "\"retry later\"")}},
};

std::string body_result(const char *result, const char *server, const char *port, const char *user,
                        const char *uid, const char *text) {
    return std::string("result=") + result + " server=" + server + " port=" + port + " user=" + user +
           " number=0 new=0 marked=0 error=0 uid=" + uid + " text=" + text + " mails=[]";
}

// Calls: 1 account split, 2 server copy, 3 user copy, 4 uid copy, 5 body
// copy, whose failure releases the uid again.
const Sweep kBody{
    "Body", maild_parse_body,
    "OK\tbody\t" + kAccount + "\tinfo:<_mail><_uid>42</_uid></_mail>\tbody:Hello\tworld",
    {{1, 1, kCleared},
     {2, 2, body_result("0", "null", "995", "\"u1\"", "null", "null")},
     {3, 3, body_result("0", "\"mx\"", "995", "null", "null", "null")},
     {4, 5, body_result("0", "\"mx\"", "995", "\"u1\"", "null", "null")}},
    {{1, 1, kCleared},
     {2, 2, body_result("0", "null", "995", "null", "null", "null")},
     {3, 3, body_result("0", "\"mx\"", "995", "null", "null", "null")},
     {4, 5, body_result("0", "\"mx\"", "995", "\"u1\"", "null", "null")}},
};

std::string body_error(const char *server, const char *port, const char *user, const char *text) {
    return std::string("result=0 server=") + server + " port=" + port + " user=" + user +
           " number=0 new=0 marked=0 error=404 uid=null text=" + text + " mails=[]";
}

// Calls: 1 text copy, 2 account split, 3 server copy, 4 user copy.
const Sweep kBodyError{
    "BodyError", maild_parse_body,
    "ERROR\tbody\t404\tGone\t" + kAccount,
    {{1, 1, body_error("\"mx\"", "995", "\"u1\"", "null")},
     {2, 2, body_error("null", "110", "null", "\"Gone\\tserver:mx,port:995,user:u1\"")},
     {3, 3, body_error("null", "995", "\"u1\"", "\"Gone\\tserver:mx,port:995,user:u1\"")},
     {4, 4, body_error("\"mx\"", "995", "null", "\"Gone\\tserver:mx,port:995,user:u1\"")}},
    {{1, 1, body_error("null", "110", "null", "null")},
     {2, 2, body_error("null", "110", "null", "\"Gone\\tserver:mx,port:995,user:u1\"")},
     {3, 3, body_error("null", "995", "null", "\"Gone\\tserver:mx,port:995,user:u1\"")},
     {4, 4, body_error("\"mx\"", "995", "null", "\"Gone\\tserver:mx,port:995,user:u1\"")}},
};

class AllocationFailure : public ::testing::TestWithParam<Sweep> {};

TEST_P(AllocationFailure, TransientGivesTheRecordOfTheFailingStep) { test::sweep_exact(GetParam(), false); }
TEST_P(AllocationFailure, PersistentGivesTheRecordOfTheFailingStep) { test::sweep_exact(GetParam(), true); }

INSTANTIATE_TEST_SUITE_P(Overview, AllocationFailure, ::testing::Values(kHeadOnly, kHeadSplitAgain, kTwoMails, kErrorWithDetail),
                         test::case_name<::testing::TestParamInfo<Sweep>>);
INSTANTIATE_TEST_SUITE_P(Body, AllocationFailure, ::testing::Values(kBody, kBodyError), test::case_name<::testing::TestParamInfo<Sweep>>);

} // namespace
