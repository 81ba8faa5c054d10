#include "framework/XmlDom.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/Errors.h"

namespace {

// Nodes that never reach the document are freed with it; a child must not be reached through
// a parent that is already gone (the sanitizer build shows it).
TEST(XmlDocument, UnplacedNodesGoWithTheDocument) {
    {
        lwfw::XmlDocument document;
        const lwfw::XmlNode element = document.CreateElement(QStringLiteral("Loose"));
        element.AppendChild(document.CreateTextNode(QStringLiteral("text")));
    }
    {
        lwfw::XmlDocument document;
        const lwfw::XmlNode inner = document.CreateElement(QStringLiteral("Inner"));
        inner.AppendChild(document.CreateTextNode(QStringLiteral("deep")));
        const lwfw::XmlNode outer = document.CreateElement(QStringLiteral("Outer"));
        outer.AppendChild(inner);
        document.CreateTextNode(QStringLiteral("alone"));
        const lwfw::XmlNode root =
            document.AppendChild(document.CreateElement(QStringLiteral("R")));
        root.AppendChild(document.CreateTextNode(QStringLiteral("placed")));
        EXPECT_EQ(root.ChildCount(), 1);
    }
}

// Lookups by index remember where they ended; a node that moves must not leave a stale place.
TEST(XmlNode, ChildrenByIndexInAnyOrderAndAfterNodesMove) {
    lwfw::XmlDocument document;
    const lwfw::XmlNode root = document.AppendChild(document.CreateElement(QStringLiteral("R")));
    std::vector<lwfw::XmlNode> children;
    for (int i = 0; i < 6; ++i) {
        children.push_back(root.AppendChild(document.CreateElement(QString::number(i))));
    }
    for (const int i : {0, 1, 2, 5, 4, 1, 3, 3, 0, 5}) {
        EXPECT_TRUE(root.Child(i) == children[std::size_t(i)]) << i;
    }
    EXPECT_THROW(root.Child(6), lwfw::XmlError);
    EXPECT_THROW(root.Child(-1), lwfw::XmlError);
    EXPECT_EQ(root.ChildCount(), 6);

    // Child 3 moves below child 0: the root's later children shift down by one.
    EXPECT_TRUE(root.Child(4) == children[4]);
    children[0].AppendChild(children[3]);
    EXPECT_EQ(root.ChildCount(), 5);
    EXPECT_TRUE(root.Child(3) == children[4]);
    EXPECT_TRUE(root.Child(4) == children[5]);
    EXPECT_THROW(root.Child(5), lwfw::XmlError);
    EXPECT_EQ(children[0].ChildCount(), 1);
    EXPECT_TRUE(children[0].Child(0) == children[3]);

    root.AppendChild(document.CreateTextNode(QStringLiteral("t")));
    EXPECT_EQ(root.ChildCount(), 6);
    EXPECT_EQ(root.Child(5).Name(), QStringLiteral("#text"));
}

}  // namespace
