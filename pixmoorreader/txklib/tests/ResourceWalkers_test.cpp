#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TXKResourceStreamer.h"

namespace {

using TXK::AutoPtr;
using TXK::MStreamable;
using TXK::StreamKey;

std::vector<std::string> gVisits;
std::vector<std::intptr_t> gContexts;

// A node of a test object graph: values, one embedded node, one optional
// node by reference, and an array of nodes.
class Node : public TXKAlloc::Object, public MStreamable {
public:
  explicit Node(std::string name = "") : name(std::move(name)) {}
  void Stream(TXK::Stream& stream) override {
    gVisits.push_back(name);
    stream.StreamInteger(&value, StreamKey{"Value", 0, 2});
    stream.StreamBool(&flag, StreamKey{"Flag", 1, 2});
    stream.StreamIntArray(numbers, StreamKey{"Numbers", 2, 2});
    if (embedded) stream.StreamObject(embedded, StreamKey{"Embedded", 3, 2});
    stream.StreamObjectRef(optional, AutoPtr<TXK::VirtualFactory<Node>>(new TXK::DynamicFactory<Node, Node>()),
                           StreamKey{"Optional", 4, 2});
    stream.StreamObjectArray(children, StreamKey{"Children", 5, 2});
  }
  void SetStreamContext(std::intptr_t context) override {
    gContexts.push_back(context);
    contexts.push_back(name);
  }
  bool operator==(const Node& other) const { return name == other.name; }
  std::string name;
  std::int32_t value = 7;
  bool flag = true;
  TXK::Array<std::int32_t> numbers;
  Node* embedded = nullptr;
  AutoPtr<Node> optional;
  TXK::Array<Node> children;
  std::vector<std::string> contexts;
};

class Walker : public TXK::ResourceStreamer {
public:
  Walker(TXK::DocumentResources* resources, bool flag) : ResourceStreamer(resources, flag) {}
  void StreamResource(const AutoPtr<TXK::VirtualAutoResource>&,
                      const AutoPtr<TXK::VirtualContainer<TXK::VirtualSharedResource>>&, const StreamKey&,
                      const TXK::ObjectFactory&) override {}
};

// The walker reaches every object of the graph in stream order, touches no
// value, and with its flag hands each object the resources once.
TEST(ResourceStreamer, WalksEveryObjectAndNoValue) {
  Node root("root");
  Node embedded("embedded");
  root.embedded = &embedded;
  root.optional = AutoPtr<Node>(new Node("optional"));
  root.children.Append(Node("child0"));
  root.children.Append(Node("child1"));
  root.children[1].optional = AutoPtr<Node>(new Node("grandchild"));
  root.numbers.Append(1);
  auto* resources = reinterpret_cast<TXK::DocumentResources*>(0x1234);

  gVisits.clear();
  gContexts.clear();
  Walker plain(resources, false);
  EXPECT_EQ(plain.mode, 2);
  EXPECT_EQ(plain.version, 3);
  root.Stream(plain);
  const std::vector<std::string> order = {"root", "embedded", "optional", "child0", "child1", "grandchild"};
  EXPECT_EQ(gVisits, order);
  EXPECT_TRUE(gContexts.empty());
  EXPECT_EQ(root.value, 7);
  EXPECT_TRUE(root.flag);
  EXPECT_EQ(root.numbers.Length(), 1);

  gVisits.clear();
  Walker binding(resources, true);
  root.Stream(binding);
  EXPECT_EQ(gVisits, order);
  // Every object but the root, which the caller streams itself, once each.
  EXPECT_EQ(gContexts.size(), order.size() - 1);
  for (std::intptr_t c : gContexts) EXPECT_EQ(c, 0x1234);
  EXPECT_EQ(root.children[1].optional->contexts, std::vector<std::string>{"grandchild"});
  EXPECT_TRUE(root.contexts.empty());

  // The switcher's entry streams the object and then gives it the context.
  gVisits.clear();
  gContexts.clear();
  TXK::ResourceSwitcher switcher(resources);
  switcher.SwitchResources(root);
  EXPECT_EQ(gVisits, order);
  EXPECT_EQ(gContexts.size(), order.size());
  EXPECT_EQ(root.contexts, std::vector<std::string>{"root"});
}

}  // namespace
