/*
 * Tests the text store and the span joining of an ExpansionContext. Texts are copied in and must
 * keep their address and content while the store grows; joining goes through an optional host
 * callback and falls back to the first span.
 */
#include "syntax/expansion_context.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace flatcast_derive {
namespace {

TEST(ExpansionContextTexts, StoredTextsStayUnchangedWhileTheContextLives) {
  ExpansionContext cx;
  EXPECT_TRUE(cx.text("").empty());
  // Small texts fill the first block, then blocks that double; one larger
  // than a block gets its own. None moves while the store grows.
  std::vector<std::string> sources;
  for (size_t i = 0; i < 2000; ++i) sources.push_back(std::to_string(i));
  sources.push_back(std::string(100000, 'x'));
  sources.push_back("after the large one");
  std::vector<TokenText> texts;
  for (const std::string& source : sources) texts.push_back(cx.text(source));
  for (size_t i = 0; i < sources.size(); ++i) {
    EXPECT_NE(texts[i].data(), sources[i].data());
    // Overwriting at the same length reuses the source's buffer, so a stored text that still
    // pointed there would now read as question marks.
    sources[i].assign(sources[i].size(), '?');
  }
  EXPECT_EQ(texts[0], "0");
  EXPECT_EQ(texts[1999], "1999");
  EXPECT_EQ(texts[2000].size(), 100000u);
  EXPECT_EQ(texts[2000].find('?'), TokenText::npos);
  EXPECT_EQ(texts[2001], "after the large one");
}

TEST(ExpansionContextTexts, StringLiteralsAreTakenWithoutACopy) {
  static constexpr char kWord[] = "word";
  const TokenText text = kWord;
  EXPECT_EQ(text.data(), kWord);
  EXPECT_EQ(text, "word");
}

TEST(ExpansionContextSpans, JoinsThroughTheHostOrGivesTheFirstSpan) {
  const SourceSpan a{1}, b{2};
  EXPECT_EQ(ExpansionContext().join_spans(a, b), a);

  struct Host {
    int calls = 0;
  } host;
  SpanJoiner joiner;
  joiner.host = &host;
  // A lambda without captures converts to a plain function pointer, so its state has to travel
  // through the `host` pointer. The arithmetic encodes the order of the arguments: 1 and 2 give
  // 102, 2 and 1 give 201.
  joiner.join = [](void* h, SourceSpan first, SourceSpan last,
                   SourceSpan* out) {
    ++static_cast<Host*>(h)->calls;
    if (last.handle == 99) return false;  // the host cannot join these
    *out = SourceSpan{first.handle * 100 + last.handle};
    return true;
  };
  const ExpansionContext cx(joiner);
  EXPECT_EQ(cx.join_spans(a, b), SourceSpan{102});
  EXPECT_EQ(cx.join_spans(a, SourceSpan{99}), a);
  EXPECT_EQ(cx.join_spans(b, b), b);  // nothing to join
  EXPECT_EQ(cx.join_spans(b, a), SourceSpan{201});
  // The refused join counts as a call, while the equal pair is answered without asking the host.
  EXPECT_EQ(host.calls, 3);
}

}  // namespace
}  // namespace flatcast_derive
