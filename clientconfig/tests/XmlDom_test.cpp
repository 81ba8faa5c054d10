#include "framework/XmlDom.h"

#include <libxml/parser.h>
#include <libxml/xmlmemory.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "framework/Application.h"
#include "framework/Errors.h"
#include "framework/FolderItem.h"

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

// Children of two parents asked for in turn: a lookup must never walk on from the other
// parent's place.
TEST(XmlNode, ChildrenByIndexOfTwoParentsInTurn) {
    lwfw::XmlDocument document;
    const lwfw::XmlNode root = document.AppendChild(document.CreateElement(QStringLiteral("R")));
    const lwfw::XmlNode a = root.AppendChild(document.CreateElement(QStringLiteral("a")));
    for (const char* name : {"b", "c", "d"}) {
        root.AppendChild(document.CreateElement(QString::fromLatin1(name)));
    }
    for (const char* name : {"a0", "a1", "a2"}) {
        a.AppendChild(document.CreateElement(QString::fromLatin1(name)));
    }
    struct Lookup {
        const lwfw::XmlNode& parent;
        int index;
        const char* name;
    };
    const Lookup kLookups[] = {{root, 2, "c"}, {a, 2, "a2"}, {root, 3, "d"}, {a, 1, "a1"},
                               {root, 1, "b"}, {a, 0, "a0"}, {root, 0, "a"}, {a, 2, "a2"}};
    for (const Lookup& lookup : kLookups) {
        EXPECT_EQ(lookup.parent.Child(lookup.index).Name().toStdString(), lookup.name);
    }
    EXPECT_EQ(root.ChildCount(), 4);
    EXPECT_EQ(a.ChildCount(), 3);
    EXPECT_EQ(root.ChildCount(), 4);
    EXPECT_THROW(a.Child(3), lwfw::XmlError);
    EXPECT_EQ(root.Child(3).Name().toStdString(), "d");
}

// libxml2's allocators, failing from the allocation numbered `from` on (counting from 0) for
// as long as this lives; libxml2's own are back afterwards.
class FailingAllocations {
  public:
    explicit FailingAllocations(long from) {
        // Set up first, as the program's Runtime does: a set-up that failed would leave libxml2
        // without its built-in encodings for the rest of the process.
        xmlInitParser();
        xmlGcMemGet(&free_, &malloc_, &mallocAtomic_, &realloc_, &strdup_);
        left_ = from;
        refused_ = 0;
        xmlGcMemSetup(free_, Malloc, Malloc, Realloc, Strdup);
    }
    ~FailingAllocations() { xmlGcMemSetup(free_, malloc_, mallocAtomic_, realloc_, strdup_); }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    static long Refused() { return refused_; }

  private:
    static bool Take() {
        if (left_ > 0) {
            --left_;
            return true;
        }
        ++refused_;
        return false;
    }
    static void* Malloc(std::size_t size) { return Take() ? std::malloc(size) : nullptr; }
    static void* Realloc(void* block, std::size_t size) {
        return Take() ? std::realloc(block, size) : nullptr;
    }
    static char* Strdup(const char* text) { return Take() ? ::strdup(text) : nullptr; }

    static inline long left_ = 0;
    static inline long refused_ = 0;
    xmlFreeFunc free_ = nullptr;
    xmlMallocFunc malloc_ = nullptr;
    xmlMallocFunc mallocAtomic_ = nullptr;
    xmlReallocFunc realloc_ = nullptr;
    xmlStrdupFunc strdup_ = nullptr;
};

// Every allocation of a load fails in turn: each such load fails as out of memory (libxml2
// then often has no message to give) and leaves the document as it was.
TEST(XmlDocument, ALoadThatRunsOutOfMemoryFailsSo) {
    const std::filesystem::path file =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "memory.xml";
    std::ofstream(file, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!-- settings -->\n"
           "<Settings a=\"1\"><DestinationURL>http://h/?a=1&amp;b=2</DestinationURL>"
           "<DestinationPath><![CDATA[/J\xf6rg]]></DestinationPath></Settings>\n";
    const lwfw::FolderItem item(QStringLiteral("memory.xml"), 0);
    lwfw::XmlDocument document;
    document.AppendChild(document.CreateElement(QStringLiteral("Before")));

    long failed = 0;
    for (long from = 0;; ++from) {
        ASSERT_LT(from, 100000) << "the load never went through";
        bool loaded = false;
        long refused = 0;
        {
            const FailingAllocations failing(from);
            try {
                document.LoadFromFile(item);
                loaded = true;
            } catch (const std::bad_alloc&) {
            } catch (const std::exception& e) {
                FAIL() << "allocation " << from << ": " << e.what();
            }
            refused = FailingAllocations::Refused();
        }
        if (loaded) {
            EXPECT_EQ(refused, 0) << "a load went through without allocation " << from;
            break;
        }
        ++failed;
        EXPECT_EQ(document.DocumentElement().Name(), QStringLiteral("Before")) << from;
    }
    EXPECT_GT(failed, 0);
    const lwfw::XmlNode root = document.DocumentElement();
    EXPECT_EQ(root.Name(), QStringLiteral("Settings"));
    EXPECT_EQ(root.Child(0).FirstChild().Value(), QStringLiteral("http://h/?a=1&b=2"));
    EXPECT_EQ(root.Child(1).FirstChild().Value(), QString::fromUtf8("/J\xc3\xb6rg"));

    // What the user is shown.
    ::testing::internal::CaptureStderr();
    {
        const FailingAllocations failing(0);
        lwfw::RunGuarded([&] { document.LoadFromFile(item); });
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Out of memory.\n");
    std::filesystem::remove(file);
}

}  // namespace
