// The host's end of a channel: numbering, the end envelope, long messages, and
// the reference text that names a channel inside an argument object.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "bridge/channel.h"
#include "bridge_fakes.h"

namespace velmoran::bridge {
namespace {

// Follows messages from a channel into a recording sink and checks the envelopes that come out. A
// channel gives each message the next index, and its destructor sends a last envelope with end
// set, so the tests close the channel's scope before they look at the sink. The sink is shared and
// outlives the channel. Parsing of the text that refers to a channel is tested first, without a
// sink.
TEST(ChannelReference, ParsesOnlyTheMarkerFollowedByAnUnsigned32BitNumber) {
  // 4294967295 is the largest 32-bit value and the next number is refused rather than wrapped.
  // Signs, spaces and trailing letters are refused as well, and so is a bare number without the
  // marker.
  const std::pair<Json, std::optional<std::uint32_t>> cases[] = {
      {"__HOST_CHANNEL__:0", 0u},
      {"__HOST_CHANNEL__:4294967295", 4294967295u},
      {"__HOST_CHANNEL__:4294967296", std::nullopt},
      {"__HOST_CHANNEL__:", std::nullopt},
      {"__HOST_CHANNEL__:-1", std::nullopt},
      {"__HOST_CHANNEL__:+1", std::nullopt},
      {"__HOST_CHANNEL__:12x", std::nullopt},
      {"__HOST_CHANNEL__: 12", std::nullopt},
      {"__CHANNEL__:12", std::nullopt},
      {12, std::nullopt},
      {Json::object({{"id", 12}}), std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(parse_channel_reference(value), expected);
  }
}

TEST(Channel, NumbersMessagesFromZeroAndEndsWithTheCount) {
  auto sink = std::make_shared<testing::RecordingSink>();
  {
    Channel channel(9, sink);
    channel.send(Json{{"event", "Started"}, {"data", {{"contentLength", 1000}}}});
    channel.send(Json{{"event", "Progress"}, {"data", {{"chunkLength", 400}}}});
    // A null message is still a message: it takes index 2, and the end envelope moves to 3.
    channel.send(nullptr);
  }
  ASSERT_EQ(sink->payloads.size(), 4u);
  EXPECT_EQ(sink->payloads[0].text, R"({"index":0,"message":{"event":"Started","data":{"contentLength":1000}}})");
  EXPECT_EQ(sink->payloads[1].text, R"({"index":1,"message":{"event":"Progress","data":{"chunkLength":400}}})");
  EXPECT_EQ(sink->payloads[2].text, R"({"index":2,"message":null})");
  EXPECT_EQ(sink->payloads[3].text, R"({"index":3,"end":true})");
  for (const auto& payload : sink->payloads) {
    EXPECT_EQ(payload.callback_id, 9u);
    EXPECT_FALSE(payload.held);
  }
}

TEST(Channel, AChannelThatSentNothingStillEnds) {
  auto sink = std::make_shared<testing::RecordingSink>();
  { Channel channel(1, sink); }
  ASSERT_EQ(sink->payloads.size(), 1u);
  EXPECT_EQ(sink->payloads[0].text, R"({"index":0,"end":true})");
}

TEST(Channel, MessagesLongerThan8191BytesAreHeldForThePageToFetch) {
  auto sink = std::make_shared<testing::RecordingSink>();
  {
    Channel channel(3, sink);
    // The limit is measured on the message's own JSON, not on the envelope: this one's envelope is
    // longer than 8191 bytes and is still not held.
    channel.send(std::string(8189, 'a'));  // 8191 bytes with its quotes
    channel.send(std::string(8190, 'a'));  // 8192 bytes
  }
  ASSERT_EQ(sink->payloads.size(), 3u);
  EXPECT_FALSE(sink->payloads[0].held);
  EXPECT_TRUE(sink->payloads[1].held);
  EXPECT_EQ(Json::parse(sink->payloads[1].text)["index"], 1);
  EXPECT_FALSE(sink->payloads[2].held);
}

TEST(Channel, MessagesSentFromSeveralThreadsGetDistinctGaplessIndices) {
  auto sink = std::make_shared<testing::RecordingSink>();
  constexpr int kThreads = 4, kEach = 2500;
  {
    Channel channel(5, sink);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&channel, t] {
        // Thread t sends t * 2500 up to t * 2500 + 2499, so the four ranges never overlap and a
        // lost or repeated message shows in the set's size.
        for (int i = 0; i < kEach; ++i) channel.send(t * kEach + i);
      });
    // Joined inside the scope, so no thread uses the channel once its destructor sends the end.
    for (auto& thread : threads) thread.join();
  }
  ASSERT_EQ(sink->payloads.size(), std::size_t(kThreads * kEach + 1));
  std::set<std::int64_t> indices, messages;
  // Leaves out the last payload, the end envelope, which has no message to read. Sets are used
  // because arrival order between threads is not fixed.
  for (std::size_t i = 0; i + 1 < sink->payloads.size(); ++i) {
    const Json envelope = Json::parse(sink->payloads[i].text);
    indices.insert(envelope["index"].get<std::int64_t>());
    messages.insert(envelope["message"].get<std::int64_t>());
  }
  // 10000 distinct values with smallest 0 and largest 9999 leave no room for a gap.
  EXPECT_EQ(indices.size(), std::size_t(kThreads * kEach));
  EXPECT_EQ(*indices.begin(), 0);
  EXPECT_EQ(*indices.rbegin(), kThreads * kEach - 1);
  EXPECT_EQ(messages.size(), std::size_t(kThreads * kEach));
  EXPECT_EQ(sink->payloads.back().text, R"({"index":10000,"end":true})");
}

TEST(Channel, TextThatIsNotUtf8IsSentWithReplacementCharacters) {
  auto sink = std::make_shared<testing::RecordingSink>();
  {
    Channel channel(2, sink);
    // Split so that the b is not taken into the hex escape.
    channel.send(std::string("a\xff" "b"));
  }
  EXPECT_EQ(sink->payloads[0].text, "{\"index\":0,\"message\":\"a\xef\xbf\xbd" "b\"}");
}

}  // namespace
}  // namespace velmoran::bridge
