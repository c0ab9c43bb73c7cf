/*
 * Drives DecodeEnvelope over hand-written JSON answers with id, result and error, and compares one
 * line of text per answer: what Describe makes of the envelope, at times with the decoded records
 * added. PieceSource cuts each body into pieces of a chosen size, and many tests repeat their
 * cases at several sizes, because the outcome must not depend on where a piece ends. The two
 * record types give the decoder their fields through JsonRecord specialisations, which have to
 * stand before the first use of OpsFor that needs them. One test also switches the process-wide
 * vector level and puts it back at its end.
 */
#include "corvane/rpc/jsonclient/internal/envelope_decoder.h"

#include <gtest/gtest.h>

#include "corvane/common/internal/simd_level.h"
#include "corvane/rpc/jsonclient/internal/plain_number.h"

namespace {
struct Rec {
  std::string a;
  int64_t n = 0;
};
}  // namespace

template <>
struct corvane::jsonclient::JsonRecord<Rec> {
  // This name reaches the error texts: a wrong type in n reads "field Rec.n of type int64", and a
  // result that is no list reads "value of type []Rec". The expected outcomes below spell it out.
  static constexpr std::string_view name = "Rec";
  static constexpr auto fields = std::make_tuple(Field("a", &Rec::a), Field("n", &Rec::n));
};

namespace {
// Keys of every length around the matching's limits (13 and 29 letters
// fill one and two 16-byte blocks with their quotes and colon).
struct Wide {
  int64_t n = 0;
  uint64_t u = 0;
  int8_t small = 0;
  std::string s;
  std::string k13;
  std::string k29;
  std::string k30;
};
}  // namespace

template <>
struct corvane::jsonclient::JsonRecord<Wide> {
  static constexpr std::string_view name = "Wide";
  // The 29-letter key is the start of the 30-letter one, and the 13-letter key is the start of
  // both, so a match has to see the closing quote and not just the letters.
  static constexpr auto fields =
      std::make_tuple(Field("n", &Wide::n), Field("u", &Wide::u), Field("small", &Wide::small),
                      Field("s", &Wide::s), Field("abcdefghijklm", &Wide::k13),
                      Field("abcdefghijklmnopqrstuvwxyz123", &Wide::k29),
                      Field("abcdefghijklmnopqrstuvwxyz1234", &Wide::k30));
};

namespace corvane::jsonclient::internal {
namespace {

Envelope Decode(const std::string& body, std::vector<Rec>* out, size_t step = 1 << 20) {
  PieceSource p(body, step);
  return DecodeEnvelope(&p, OpsFor<std::vector<Rec>>(), out);
}

// Turns an envelope into one comparable line. The order of the checks is the rule of precedence:
// broken JSON first, then a bad envelope member, then the node's own error, and a bad result last.
// An answer whose result does not fit Rec but which carries the error "wins" is therefore "error
// string: wins". A null result and an absent one both read "empty".
std::string Describe(const Envelope& e) {
  if (e.syntax_error) return "syntax: " + e.syntax_error->message();
  if (e.envelope_error) return "envelope: " + e.envelope_error->message();
  if (e.has_error) return (e.error_is_string ? "error string: " : "error value: ") + e.error_text;
  if (!e.has_result) return "empty";
  if (e.result_error) return "result: " + e.result_error->message();
  return "ok";
}

TEST(EnvelopeDecoder, SameOutcomeWhateverTheChunking) {
  const std::string body = R"({"id":3,"RESULT":[{"a":"x\u00e9y","n":-12},{"A":"z"}],"Error":null})";
  for (size_t step : {1, 2, 3, 7, 64}) {
    SCOPED_TRACE(step);
    std::vector<Rec> out;
    Envelope e = Decode(body, &out, step);
    EXPECT_EQ(Describe(e), "ok");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].a, "x\xc3\xa9y");
    EXPECT_EQ(out[0].n, -12);
    EXPECT_EQ(out[1].a, "z");
  }
}

TEST(EnvelopeDecoder, Outcomes) {
  struct Case {
    const char* body;
    const char* outcome;
  } cases[] = {
      {R"({"id":0,"result":null,"error":null})", "empty"},
      {R"({})", "empty"},
      {"null", "empty"},
      {R"({"id":18446744073709551615,"result":[]})", "ok"},
      {R"({"result":[], "extra":{"x":[1,{"y":2}]}})", "ok"},
      {R"({"error":"boom %d %v","result":[]})", "error string: boom %d %v"},
      {R"({"result":[],"error":"later"})", "error string: later"},
      {R"({"error":""})", "error string: "},
      {R"({"error":7})", "error value: 7"},
      {R"({"error":0.5})", "error value: 0.5"},
      {R"({"error":1000000})", "error value: 1e+06"},
      {R"({"error":123456})", "error value: 123456"},
      {R"({"error":0.00001})", "error value: 1e-05"},
      {R"({"error":true})", "error value: true"},
      {R"({"error":[1,"a",null,[false]]})", "error value: [1 a <nil> [false]]"},
      {R"({"error":{"b":1,"a":{"d":"x","c":[]},"b":2}})", "error value: map[a:map[c:[] d:x] b:2]"},
      {R"({"error":"x","error":null})", "empty"},
      {R"({"id":-1,"result":[]})",
       "envelope: json: cannot unmarshal number -1 into field clientResponse.id of type uint64"},
      {R"({"id":"7","result":[]})",
       "envelope: json: cannot unmarshal string into field clientResponse.id of type uint64"},
      {R"({"id":1.5,"error":"e"})",
       "envelope: json: cannot unmarshal number 1.5 into field clientResponse.id of type uint64"},
      {R"({"error":1e400})",
       "envelope: json: cannot unmarshal number 1e400 into field clientResponse.error of type "
       "float64"},
      {R"([{"result":[]}])",
       "envelope: json: cannot unmarshal array into value of type clientResponse"},
      {R"("result")", "envelope: json: cannot unmarshal string into value of type clientResponse"},
      {R"({"result":{"a":"x"}})", "result: json: cannot unmarshal object into value of type []Rec"},
      {R"({"result":[{"n":"1"}]})",
       "result: json: cannot unmarshal string into field Rec.n of type int64"},
      {R"({"result":[{"n":"1"}],"error":"wins"})", "error string: wins"},
      {"", "syntax: unexpected end of JSON input"},
      {R"({"result":[{"a":"x"})", "syntax: unexpected end of JSON input"},
      {R"({"result":[]} x)", "syntax: invalid character 'x' after top-level value"},
      {R"({"result":[]}{})", "syntax: invalid character '{' after top-level value"},
      {"<html><body>502</body></html>",
       "syntax: invalid character '<' looking for beginning of value"},
      {"{\"result\":[{\"a\":\"\xff\"}]}", "syntax: invalid UTF-8 in string literal"},
      {R"({"result":[{"a":"\ud83d\ude00\ud800x\t\/"}]})", "ok"},
      {R"({"result":[{"a":"\q"}]})", "syntax: invalid character 'q' in string escape code"},
      {R"({"result":[{"a":"\u12G4"}]})",
       "syntax: invalid character 'G' in \\u hexadecimal character escape"},
      {"{\"result\":[{\"a\":\"tab\there\"}]}",
       "syntax: invalid character '\\x09' in string literal"},
      {R"({"result":[{"n":-}]})", "syntax: invalid character '}' in numeric literal"},
      {R"({"result":[{"n":1.}]})",
       "syntax: invalid character '}' after decimal point in numeric literal"},
      {R"({"result":[{"n":1e+}]})", "syntax: invalid character '}' in exponent of numeric literal"},
      {R"({"result":[{"n":01}]})", "syntax: invalid character '1' after object key:value pair"},
      {R"({"result":[{"n":tru}]})",
       "syntax: invalid character '}' in literal true (expecting 'e')"},
      {R"({"result":[{"n":1e5}]})",
       "result: json: cannot unmarshal number 1e5 into field Rec.n of type int64"},
      {R"({"result":[{"n":1}, "error":7})", "syntax: invalid character ':' after array element"},
      // Ignored values and keys are checked as closely as kept ones.
      {R"({"result":[{"a":"x","skip":"\u00e9\"\ud83d\ude00 and more text"}]})", "ok"},
      {R"({"result":[{"skip":{"deep":[1,"\u12G4"]}}]})",
       "syntax: invalid character 'G' in \\u hexadecimal character escape"},
      {R"({"result":[{"skip":123456789012345678901234567890.5e-3,"n":2}]})", "ok"},
      {R"({"result":[{"skip":1.}]})",
       "syntax: invalid character '}' after decimal point in numeric literal"},
      {R"({"extra":"\q","result":[]})", "syntax: invalid character 'q' in string escape code"},
      {R"({"re\u017Fult":[{"N":1}],"an unknown key that is longer than any key of the envelope":7})",
       "ok"},
      {R"({"result":[{"a\u017F\u017F\u017F\u017F\u017F\u017F\u017F\u017F":"x"}]})", "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    for (size_t step : {1, 3, 1 << 20}) {
      std::vector<Rec> out;
      EXPECT_EQ(Describe(Decode(c.body, &out, step)), c.outcome) << "chunks of " << step;
    }
  }
}

// Members written plainly are read on a shorter path than the others, and
// so is the step from one element record to the next (`},{`); both must
// agree, wherever the pieces of the body end, in a list and in a ListSink.
TEST(EnvelopeDecoder, PlainAndGeneralReadingAgree) {
  // The numbers sit on the edges of the types: 9223372036854775807 is the largest int64 and one
  // more is a type error, while 18446744073709551615 still fits u. A zero ends its number, so in
  // 012 the parser stops at the 1, which is a syntax error rather than a bad value. Where a member
  // comes twice the last one stays, and S writes to s.
  struct Case {
    const char* record;
    const char* outcome;
  } cases[] = {
      {R"({"n":0,"u":0,"small":0,"s":""})", "ok 0 0 0 ||||"},
      {R"({"n":-0,"u":-0})", "ok 0 0 0 ||||"},
      {R"({"n":12345678,"u":123456789})", "ok 12345678 123456789 0 ||||"},
      {R"({"n":1234567890123456,"u":12345678901234567})",
       "ok 1234567890123456 12345678901234567 0 ||||"},
      {R"({"n":9223372036854775807,"u":18446744073709551615})",
       "ok 9223372036854775807 18446744073709551615 0 ||||"},
      {R"({"n":-9223372036854775808,"small":-128})", "ok -9223372036854775808 0 -128 ||||"},
      {R"({"n":9223372036854775808})",
       "json: cannot unmarshal number 9223372036854775808 into field Wide.n of type int64"},
      {R"({"u":18446744073709551616})",
       "json: cannot unmarshal number 18446744073709551616 into field Wide.u of type uint64"},
      {R"({"n":123456789012345678901234})",
       "json: cannot unmarshal number 123456789012345678901234 into field Wide.n of type int64"},
      {R"({"u":-1})", "json: cannot unmarshal number -1 into field Wide.u of type uint64"},
      {R"({"small":128})", "json: cannot unmarshal number 128 into field Wide.small of type int8"},
      {R"({"n":15,"small":1.5})",
       "json: cannot unmarshal number 1.5 into field Wide.small of type int8"},
      {R"({"n":1E2})", "json: cannot unmarshal number 1E2 into field Wide.n of type int64"},
      {R"({"n":1e2,"u":3})", "json: cannot unmarshal number 1e2 into field Wide.n of type int64"},
      {R"({"n":"7"})", "json: cannot unmarshal string into field Wide.n of type int64"},
      {R"({"s":7})", "json: cannot unmarshal number into field Wide.s of type string"},
      {R"({"n":012})", "syntax: invalid character '1' after object key:value pair"},
      {R"({"n":-012})", "syntax: invalid character '1' after object key:value pair"},
      {R"({"n":12x})", "syntax: invalid character 'x' after object key:value pair"},
      {R"({"n":5 ,"u" : 6,"small":	7})", "ok 5 6 7 ||||"},
      {R"({"s":"a\"b","n":1})", "ok 1 0 0 |a\"b|||"},
      {R"({"s":"\u00e9t\u00e9","n":2})", "ok 2 0 0 |\xc3\xa9t\xc3\xa9|||"},
      {R"({"abcdefghijklm":"13","abcdefghijklmnopqrstuvwxyz123":"29","abcdefghijklmnopqrstuvwxyz1234":"30"})",
       "ok 0 0 0 ||13|29|30"},
      {R"({"abcdefghijklmnopqrstuvwxyz1234":"30","abcdefghijklm":"13","ABCDEFGHIJKLMNOPQRSTUVWXYZ123":"29"})",
       "ok 0 0 0 ||13|29|30"},
      {R"({"abcdefghijklmnopqrstuvwxyz12":"28","abcdefghijklmX":"14","n":3,"s":"x"})",
       "ok 3 0 0 |x|||"},
      {R"({"s":"x","n":3,"n":4,"S":"y"})", "ok 4 0 0 |y|||"},
      {R"({"n":1,"u":2,"small":3,"s":"abc","abcdefghijklm":"13"})", "ok 1 2 3 |abc|13||"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    // The record goes in twice so that the step over `},{` is taken as well; describe then looks
    // at the second element, the one reached by that step.
    const std::string body = std::string(R"({"result":[)") + c.record + "," + c.record + "]}";
    // Every place a piece can end, up to pieces that hold two records.
    auto describe = [](const Envelope& e, const std::vector<Wide>& out) -> std::string {
      if (e.syntax_error) return "syntax: " + e.syntax_error->message();
      if (e.result_error) return e.result_error->message();
      if (out.size() != 2) return "elements: " + std::to_string(out.size());
      const Wide& w = out[1];
      return "ok " + std::to_string(w.n) + " " + std::to_string(w.u) + " " +
             std::to_string(w.small) + " |" + w.s + "|" + w.k13 + "|" + w.k29 + "|" + w.k30;
    };
    // The first piece ends after step bytes, so as step grows each position in the body is tried
    // as a cut. From body.size() on, the whole body comes in one piece.
    for (size_t step = 1; step <= 2 * body.size(); ++step) {
      std::vector<Wide> out;
      PieceSource p(body, step);
      EXPECT_EQ(describe(DecodeEnvelope(&p, OpsFor<std::vector<Wide>>(), &out), out), c.outcome)
          << "chunks of " << step;
      std::vector<Wide> seen;
      auto sink = MakeListSink<Wide>([&seen](const Wide& w) { seen.push_back(w); },
                                     [&seen] { seen.clear(); });
      PieceSource q(body, step);
      EXPECT_EQ(describe(DecodeEnvelope(&q, OpsFor<decltype(sink)>(), &sink), seen), c.outcome)
          << "ListSink, chunks of " << step;
    }
  }
}

TEST(EnvelopeDecoder, NulAfterTheValueIsNotTheEnd) {
  std::vector<Rec> out;
  // The length 18 is the 13 bytes of the JSON value, the NUL and the four letters after it.
  // Without it the string would be built up to the NUL only, and the decoder would see a complete
  // answer with nothing behind it.
  Envelope e = Decode(std::string("{\"result\":[]}\0junk", 18), &out);
  ASSERT_TRUE(e.syntax_error);
  EXPECT_NE(e.syntax_error->message().find("after top-level value"), std::string::npos);
}

TEST(EnvelopeDecoder, DeepNestingStopsWithoutRecursion) {
  std::vector<Rec> out;
  std::string deep = "{\"extra\":" + std::string(200000, '[');
  Envelope e = Decode(deep, &out);
  ASSERT_TRUE(e.syntax_error);
  EXPECT_EQ(e.syntax_error->message(), "exceeded max depth of 10000");
  // Just under the limit is fine.
  std::string ok =
      "{\"extra\":" + std::string(9998, '[') + std::string(9998, ']') + ",\"result\":[]}";
  // The object and 9998 lists make 9999 open levels, one short of the limit. The result after them
  // shows that parsing went on: without it the outcome would be "empty".
  EXPECT_EQ(Describe(Decode(ok, &out)), "ok");
}

TEST(EnvelopeDecoder, RepeatedResultStartsTheListAgain) {
  std::vector<Rec> out;
  EXPECT_EQ(Describe(Decode(R"({"result":[{"a":"1"},{"a":"2"}],"result":[{"a":"3"}]})", &out)),
            "ok");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].a, "3");
}

// The plain form holds for decimal exponents from -4 to 5: 999999 and 0.0001 are written out,
// while 1000000 and 0.00001 switch to 1e+06 and 1e-05. The exponent carries a sign and at least
// two digits, a negative zero keeps its minus, and the digits are no more than are needed to tell
// a double from its neighbours, as in 5e-324.
TEST(EnvelopeDecoder, PlainNumberForm) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{7, "7"},
               {-0.0, "-0"},
               {1e6, "1e+06"},
               {999999, "999999"},
               {1234567, "1.234567e+06"},
               {0.0001, "0.0001"},
               {1e-5, "1e-05"},
               {1e100, "1e+100"},
               {0.5, "0.5"},
               {123456.75, "123456.75"},
               {-0.00012345, "-0.00012345"},
               {-1.5e-7, "-1.5e-07"},
               {5e-324, "5e-324"},
               {1.7976931348623157e308, "1.7976931348623157e+308"}};
  for (const auto& c : cases) {
    std::string s;
    FormatPlainNumber(c.v, &s);
    EXPECT_EQ(s, c.text);
  }
}

// The node's error text is kept up to its bound, cut at a character's start
// and marked; the rest is read past, whatever the chunking, and a later
// member still decides.
TEST(EnvelopeDecoder, LongErrorTextIsCut) {
  const std::string mark = "... (cut at 65536 bytes)";
  std::string e_acute;
  for (int i = 0; i < 40000; ++i) e_acute += "\xc3\xa9";
  const struct {
    // A text of exactly the bound stays unmarked, and one byte more is cut. In the last case the A
    // moves the two-byte characters to odd offsets, so one begins at 65535 and would end past the
    // bound; it is dropped whole. That leaves the A and 65534 bytes, or 32767 characters, which is
    // 65535 bytes and not 65536.
    std::string text, kept;  // the error text sent, and what is kept
  } cases[] = {
      {std::string(kMaxErrorText, 'A'), std::string(kMaxErrorText, 'A')},
      {std::string(kMaxErrorText + 1, 'A'), std::string(kMaxErrorText, 'A') + mark},
      {std::string(300000, 'A'), std::string(kMaxErrorText, 'A') + mark},
      {"A" + e_acute, "A" + e_acute.substr(0, kMaxErrorText - 2) + mark},  // no half of a character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    for (size_t step : {size_t{4096}, size_t{1} << 20}) {
      std::vector<Rec> out;
      const Envelope e = Decode(R"({"error":")" + c.text + R"(","result":[]})", &out, step);
      EXPECT_EQ(Describe(e), "error string: " + c.kept) << "chunks of " << step;
    }
  }
  std::vector<Rec> out;
  // The error is long enough to be cut, yet the null that follows withdraws it, and the empty
  // result makes the answer "ok".
  EXPECT_EQ(
      Describe(Decode(R"({"error":")" + std::string(300000, 'A') + R"(","error":null,"result":[]})",
                      &out, 4096)),
      "ok");
}

// What no answer needs: a run of blanks past its bound, and a body past its
// size, end the parse with their own errors, at any chunking.
TEST(EnvelopeDecoder, BlankRunAndSizeBounds) {
  const StreamLimits limits{300, 100};
  const std::string blanks_error = "syntax: the answer has a run of more than 100 blanks";
  const std::string size_error = "syntax: the answer is longer than 300 bytes";
  const struct {
    // Blanks are counted per run, all kinds together: 50 spaces, a tab, CR, LF and 50 more are 103
    // and fail, while two runs of 60 with JSON between them pass. The 250 line ends after an
    // unfinished object make 286 bytes in all, below the size bound, so the blank rule is the one
    // that answers. For the size, 18 bytes before the text and 2 after it leave room for 280, and
    // 281 is one too many.
    std::string body, outcome;
  } cases[] = {
      {R"({"result":[],"error":"boom")" + std::string(100, ' ') + "}", "error string: boom"},
      {R"({"result":[],"error":"boom")" + std::string(101, ' ') + "}", blanks_error},
      {R"({"id":0,"result":null,"error":"boom")" + std::string(250, '\n'), blanks_error},
      {std::string(50, ' ') + "\t\r\n" + std::string(50, ' ') + R"({"result":[]})", blanks_error},
      {std::string(60, ' ') + R"({"result":[],)" + std::string(60, ' ') + R"("id":1})", "ok"},
      {R"({"result":[],"x":")" + std::string(281, ' ') + R"("})",
       size_error},  // blanks in a text are text
      {R"({"result":[],"x":")" + std::string(280, 'x') + R"("})", "ok"},  // exactly 300 bytes
      {R"({"result":[],"x":")" + std::string(281, 'x') + R"("})", size_error},
      // A number kept as text (the error value) that begins in the chunk
      // ending at the bound (chunks of 4) and runs on into the next.
      {R"({"result":[],"x":")" + std::string(270, 'x') + R"(","error":)" + std::string(20, '1') +
           "}",
       size_error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    for (size_t step : {size_t{1}, size_t{4}, size_t{7}, size_t{64}, size_t{1} << 20}) {
      PieceSource p(c.body, step);
      std::vector<Rec> out;
      const Envelope e = DecodeEnvelope(&p, OpsFor<std::vector<Rec>>(), &out, limits);
      EXPECT_EQ(Describe(e), c.outcome) << "chunks of " << step;
    }
  }
}

// The text scan and the key match have SSE2 steps and plain loops, the
// vector level choosing. Runs of text, blanks and digits longer than a
// few 16-byte blocks, with the byte that ends a plain run at every place
// in and after them, read alike on every level.
TEST(EnvelopeDecoder, LongRunsReadAlikeOnEveryVectorLevel) {
  using corvane::internal::SimdLevel;
  struct Case {
    std::string body, outcome;
  };
  std::vector<Case> cases;
  // 68 blanks, more than four blocks, with the kinds mixed at both ends, so a step that knew only
  // the space, or lost its place at a block edge, would show.
  const std::string blanks = " \t\r\n" + std::string(60, ' ') + "\n\t\r ";
  const std::string ok = "ok ";
  cases.push_back({"{" + blanks + R"("result")" + blanks + ":" + blanks + "[" + blanks + "{" +
                       blanks + R"("a":"z",)" + blanks + R"("n")" + blanks + ":" + blanks + "7" +
                       blanks + "}" + blanks + "]" + blanks + "}" + blanks,
                   ok + "a=z n=7"});
  // Within a text: an escape, a sign of two bytes, bytes that are no text.
  const struct {
    std::string written, read;  // read: the text kept, or the syntax error
  } marks[] = {
      {"", ""},
      {"\\n", "\n"},
      {"\\u00e9", "\xc3\xa9"},
      {"\xc3\xa9", "\xc3\xa9"},
      {"\xff", "syntax: invalid UTF-8 in string literal"},
      {"\x01", "syntax: invalid character '\\x01' in string literal"},
  };
  for (const auto& m : marks) {
    // The text has 80 filler bytes, five blocks, and only the mark moves. With at from 0 to 80 it
    // comes to stand before the first of them, between each two, and after the last.
    for (size_t at = 0; at <= 80; ++at) {
      const std::string front(at, 'x'), back(80 - at, 'y');
      cases.push_back(
          {R"({"result":[{"a":")" + front + m.written + back + R"(","n":1}]})",
           m.read.starts_with("syntax:") ? m.read : ok + "a=" + front + m.read + back + " n=1"});
    }
  }
  // Digits: a plain integer up to 19 of them, the general reading beyond.
  for (size_t zeros = 0; zeros <= 70; ++zeros) {
    // With 18 zeros this is 10^18, 19 digits, and fits an int64, whose largest value is about 9.2
    // times 10^18. With 19 zeros it does not, and the outcome must be a type error that repeats
    // all the digits, however many blocks they fill.
    const std::string n = "1" + std::string(zeros, '0');
    cases.push_back({R"({"result":[{"n":)" + n + "}]}",
                     zeros <= 18 ? ok + "a= n=" + n
                                 : "result: json: cannot unmarshal number " + n +
                                       " into field Rec.n of type int64"});
  }
  // No field takes this number, so its form is checked but its size is not: three runs of 70
  // digits pass, and n after them is still read.
  cases.push_back({R"({"result":[{"skip":-)" + std::string(70, '9') + "." + std::string(70, '1') +
                       "e+" + std::string(70, '0') + R"(,"n":2}]})",
                   ok + "a= n=2"});
  // Keys: a long one that no field has, and near misses of the expected one.
  cases.push_back(
      {R"({"result":[{")" + std::string(70, 'k') + R"(":"v","ab":"u","a":"w"}]})", ok + "a=w n=0"});
  // A blank inside the quotes belongs to the key, so "a " is no field and v is dropped, while A
  // matches a.
  cases.push_back({R"({"result":[{"a ":"v","A":"w"}]})", ok + "a=w n=0"});

  // The level is shared by the whole process, so it is kept here and set back after the loops. Use
  // EXPECT inside them: a failing ASSERT would return early and leave later tests on another
  // level.
  const SimdLevel started = corvane::internal::ActiveSimdLevel();
  for (SimdLevel level : corvane::internal::AvailableSimdLevels()) {
    corvane::internal::SetSimdLevelForTesting(level);
    SCOPED_TRACE(corvane::internal::SimdLevelName(level));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.body);
      for (size_t step : {size_t{16}, size_t{37}, size_t{1} << 20}) {
        std::vector<Rec> out;
        std::string got = Describe(Decode(c.body, &out, step));
        // An "ok" alone would hide wrong contents, so the fields are added to it. The size is
        // asked first because out[0] exists only in a list that is not empty.
        if (got == "ok") {
          got += out.size() == 1 ? " a=" + out[0].a + " n=" + std::to_string(out[0].n)
                                 : " elements: " + std::to_string(out.size());
        }
        EXPECT_EQ(got, c.outcome) << "chunks of " << step;
      }
    }
  }
  corvane::internal::SetSimdLevelForTesting(started);
}

}  // namespace
}  // namespace corvane::jsonclient::internal
