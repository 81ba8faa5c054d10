#include "framework/XmlDom.h"

#include <gtest/gtest.h>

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

}  // namespace
