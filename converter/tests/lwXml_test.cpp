/*
 * Pins down the libxml2 wrapper in its two modes: documents that are parsed and never gain nodes
 * by lookup, and documents that are created and grow through ChildByName. The tests fix what
 * counts as an element's text, which blanks are dropped, and what an error message says about line
 * and column. Hostile input such as external entities and expansion bombs has to fail without a
 * fetch and within bounded memory. Other tests cover exhausted memory, the filter that empties
 * elements during a parse, and long child lists. Two helpers serve many of them: ParseError turns
 * a failed parse into its message, and LoaderSpy records attempts to load something from outside.
 */
#include "platform/lwXml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "TestSupport.h"

using lwxml::XmlDocument;
using lwxml::XmlError;
using lwxml::XmlNode;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

// Ends with a line feed, so whatever follows it starts on the next line. That matters wherever a
// test checks line numbers.
const char* const kDoctype =
    "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" "
    "\"http://www.example.com/DTDs/PropertyList-1.0.dtd\">\n";

// Turns the outcome into text for the matchers. The result for a successful parse has no line and
// column, so input that is wrongly accepted fails those patterns. Exceptions other than XmlError
// pass through.
std::string ParseError(std::string_view bytes) {
    try {
        XmlDocument::Parse(bytes);
    } catch (const XmlError& e) {
        return e.what();
    }
    return "(parsed)";
}

// Records every request libxml2 makes for an outside resource, and serves none.
class LoaderSpy {
  public:
    // The entity loader is one setting for the whole process, so the earlier one is kept and put
    // back by the destructor, also when a failed ASSERT leaves the test early. Two spies must not
    // overlap, because they share the request list and each new one clears it.
    LoaderSpy() : previous_(xmlGetExternalEntityLoader()) {
        requests().clear();
        xmlSetExternalEntityLoader(Load);
    }
    ~LoaderSpy() { xmlSetExternalEntityLoader(previous_); }
    // The list is static because libxml2's loader callback receives no pointer to the spy object.
    static std::vector<std::string>& requests() {
        static std::vector<std::string> r;
        return r;
    }

  private:
    static xmlParserInputPtr Load(const char* url, const char*, xmlParserCtxtPtr) {
        // The request is recorded before it is refused, so an attempt shows up even though nothing
        // is loaded. The address may be null, which a string cannot be built from.
        requests().push_back(url ? url : "(null)");
        return nullptr;
    }
    xmlExternalEntityLoader previous_;
};

// On Linux this is the peak in kilobytes and it never falls. A difference between two calls
// therefore shows growth beyond the earlier peak, even if the memory has been freed since.
long MaxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

TEST(XmlProfileDocument, DropsWhitespaceAndWalksNodes) {
    auto doc = XmlDocument::Parse(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist>\n  <dict>\n    <key>a</key>\n"
        "    <string>  x  </string>\n    <true/>\n    <string>   </string>\n  </dict>\n</plist>\n");
    EXPECT_FALSE(doc->NodeAutoCreate());
    XmlNode root = doc->DocumentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root.NodeName(), "plist");
    // libxml2 keeps the document as the parent of its root, but the wrapper reports no parent, so
    // a walk upwards ends here.
    EXPECT_FALSE(root.Parent());

    XmlNode dict = root.ChildByName("dict");
    // Of the line breaks and indentation around the elements nothing is left, so the positions
    // below count elements alone.
    ASSERT_EQ(dict.ChildCount(), 4);
    EXPECT_EQ(dict.FirstChild(), dict.Child(0));
    EXPECT_EQ(dict.Child(0).Parent(), dict);
    EXPECT_EQ(dict.Child(0).Text(), "a");
    EXPECT_EQ(dict.Child(0).NextSibling(), dict.Child(1));
    // Text around other characters stays as written.
    EXPECT_EQ(dict.Child(1).Text(), "  x  ");
    // Value tells an element without text from one with text, whereas Text returns an empty string
    // for the former.
    EXPECT_EQ(dict.Child(2).Value(), std::nullopt);
    // A whitespace-only text is dropped too, so the element reads as empty.
    EXPECT_EQ(dict.Child(3).ChildCount(), 0);
    EXPECT_FALSE(dict.Child(3).NextSibling());
    EXPECT_THROW(dict.Child(4), XmlError);
    EXPECT_THROW(dict.Child(-1), XmlError);
}

TEST(XmlProfileDocument, MissingChildByNameIsNotCreated) {
    auto doc = XmlDocument::Parse("<plist><Array/></plist>");
    XmlNode root = doc->DocumentElement();
    try {
        // The document has `Array` with a capital letter, so a lookup that ignored case would
        // succeed.
        root.ChildByName("array");  // exact name only
        FAIL() << "no error";
    } catch (const XmlError& e) {
        EXPECT_STREQ(e.what(), "Node \"array\" not found");
    }
    // The failed lookup must not have added the element it was looking for.
    EXPECT_EQ(root.ChildCount(), 1);
}

// An element's text is defined for no child at all, which reads as empty, and for exactly one text
// or CDATA child. Anything else throws, so no part of the content is dropped unnoticed.
TEST(XmlNodeText, SingleTextNodeRule) {
    auto doc = XmlDocument::Parse(
        "<r><a>t</a><b><![CDATA[<c>]]></b><c/><d><x/></d><e>t<!--n--></e><f>t<x/>u</f></r>");
    XmlNode r = doc->DocumentElement();
    EXPECT_EQ(r.ChildByName("a").Text(), "t");
    EXPECT_EQ(r.ChildByName("a").Value(), "t");
    EXPECT_EQ(r.ChildByName("b").Text(), "<c>");
    EXPECT_EQ(r.ChildByName("c").Text(), "");
    // The three failures differ: an element instead of text, a comment beside the text, and two
    // texts with an element between them.
    for (const char* name : {"d", "e", "f"}) {
        SCOPED_TRACE(name);
        try {
            r.ChildByName(name).Text();
            FAIL() << "no error";
        } catch (const XmlError& e) {
            EXPECT_STREQ(e.what(), "Element does not contain a single text node");
        }
        EXPECT_THROW(r.ChildByName(name).Value(), XmlError);
    }
}

TEST(XmlInventoryDocument, ChildByNameAppendsOnceAndSaves) {
    auto doc = XmlDocument::Create();
    EXPECT_TRUE(doc->NodeAutoCreate());
    EXPECT_FALSE(doc->DocumentElement());
    XmlNode root = doc->AddRoot("Ledgerwell");
    // A document has one root, and a second one is refused instead of replacing the first.
    EXPECT_THROW(doc->AddRoot("Other"), XmlError);

    root.AddChild("__INTERNAL__");
    XmlNode system = root.ChildByName("System");
    // The first lookup appended the element and the second must return that same node. AddChild,
    // by contrast, appends without looking.
    EXPECT_EQ(root.ChildByName("System"), system);
    EXPECT_EQ(root.ChildCount(), 2);
    EXPECT_EQ(root.Child(1), system);

    XmlNode memory = system.ChildByName("Memory");
    memory.SetText("1");
    memory.SetText("a<b & \xC3\xA9");  // replaces, never read as markup
    EXPECT_EQ(memory.Text(), "a<b & \xC3\xA9");
    system.ChildByName("Empty").SetText("x");
    system.ChildByName("Empty").SetText("");
    // Setting an empty text leaves no text node behind, which is why the element is saved as
    // `<Empty/>`.
    EXPECT_EQ(system.ChildByName("Empty").ChildCount(), 0);

    std::string saved = doc->SaveToString();
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    ASSERT_EQ(saved.compare(0, decl.size(), decl), 0) << saved;
    std::string body = saved.substr(decl.size());
    // A line feed after the declaration or at the end is accepted but not required, so the
    // comparison covers the tree and not the serializer's line ends.
    if (!body.empty() && body.front() == '\n')
        body.erase(0, 1);
    if (!body.empty() && body.back() == '\n')
        body.pop_back();
    EXPECT_EQ(body,
              "<Ledgerwell><__INTERNAL__/><System><Memory>a&lt;b &amp; \xC3\xA9</Memory>"
              "<Empty/></System></Ledgerwell>");

    // What was saved reads back as the same tree.
    auto again = XmlDocument::Parse(saved);
    EXPECT_EQ(again->DocumentElement().ChildByName("System").ChildByName("Memory").Text(),
              "a<b & \xC3\xA9");
}

TEST(XmlProfileDocument, DeclaredEncodingDecidesDecoding) {
    // The same two bytes C3 A9 are decoded under different declarations. As ISO-8859-1 they are
    // two characters, which become four bytes in UTF-8: C3 83 C2 A9. As UTF-8, declared or by
    // default, they are one character and stay as they are.
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"iso-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><s>\xC3\xA9</s>",
         "\xC3\x83\xC2\xA9"},
        {"utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s>\xC3\xA9</s>", "\xC3\xA9"},
        {"no declaration", "<s>\xC3\xA9</s>", "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = XmlDocument::Parse(c.bytes);
        EXPECT_EQ(doc->DocumentElement().Text(), c.text);
    }
    // A lone E9 opens a longer UTF-8 sequence, and the `<` after it cannot continue one. The bad
    // byte is on the second line, and the message must say so.
    EXPECT_THAT(ParseError("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<s>caf\xE9</s>"),
                MatchesRegex(".*UTF-8.*\\(line 2, column [0-9]+\\)"));
}

TEST(XmlProfileDocument, MalformedDocumentsNameLineAndColumn) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* where;  // the exact place, where the parser's is worth pinning down
    } cases[] = {
        {"mismatched tags", "<r>\n<a></b>\n</r>", "(line 2, column 8)"},
        {"two roots", "<r/>\n<r/>", nullptr},
        // The column is that of the offending character itself.
        {"control character", "<r>\n<s>a\x01</s></r>", "(line 2, column 5)"},
        {"undefined entity", "<r>\n<s>&nbsp;</s></r>", nullptr},
        {"undefined entity under a doctype", std::string(kDoctype) + "<r><s>&nbsp;</s></r>",
         nullptr},
        {"truncated", "<r>\n<s>abc", nullptr},
        {"empty", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message = ParseError(c.bytes);
        // The line has to start at 1 or more even for empty input, while the column may be 0.
        EXPECT_THAT(message, MatchesRegex(".+ \\(line [1-9][0-9]*, column [0-9]+\\)"));
        if (c.where) {
            EXPECT_THAT(message, ::testing::EndsWith(c.where));
        }
    }
}

TEST(XmlProfileDocument, ErrorsNeverReachStderrOrTheThreadHandler) {
    int marker = 0;
    auto handler = [](void*, xmlErrorPtr) {};
    // The address of the marker identifies this registration. If a parse installed its own handler
    // and did not put this one back, the comparison of the context below would notice.
    xmlSetStructuredErrorFunc(&marker, handler);
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(XmlDocument::Parse("<?xml version=\"1.0\"?>\n<r>\xFF<a></b></r>"), XmlError);
    EXPECT_THROW(XmlDocument::Parse(std::string(kDoctype) + "<r>&x;</r>"), XmlError);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(xmlStructuredErrorContext, &marker);
    // The handler must be removed before the test ends, since libxml2 would otherwise keep the
    // address of a local variable that no longer exists.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

TEST(XmlSafety, ExternalDtdIsNeverFetched) {
    lwtest::TempDir dir;
    // A DTD that would define the entity the document uses, were it ever read.
    lwtest::WriteFile(dir / "local.dtd", "<!ENTITY e \"from the DTD\">");
    // Created after the DTD is on disk and before the first parse, so no request can go unseen.
    LoaderSpy spy;

    // A doctype that points to the web is normal in profiles and must parse, just without a
    // request.
    auto web = XmlDocument::Parse(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
                                  kDoctype + "<plist><dict/></plist>");
    EXPECT_EQ(web->DocumentElement().NodeName(), "plist");

    // The entity is defined in the external DTD alone. As that file is not read, the reference
    // stays undefined and the parse fails.
    EXPECT_THAT(ParseError("<!DOCTYPE r SYSTEM \"" + dir.path() + "local.dtd\"><r>&e;</r>"),
                HasSubstr("line 1"));
    EXPECT_THAT(LoaderSpy::requests(), ::testing::IsEmpty());
}

TEST(XmlSafety, ExternalEntityIsRefusedUnread) {
    lwtest::TempDir dir;
    lwtest::WriteFile(dir / "secret.txt", "secret");
    LoaderSpy spy;
    // The target is given once as a file address and once as a plain path, because libxml2 accepts
    // both forms.
    for (const std::string& ref :
         {"file://" + dir.path() + "secret.txt", dir.path() + "secret.txt"}) {
        SCOPED_TRACE(ref);
        std::string message =
            ParseError("<!DOCTYPE r [\n<!ENTITY x SYSTEM \"" + ref + "\">\n]>\n<r>&x;</r>");
        EXPECT_THAT(message, HasSubstr("entit"));
        EXPECT_THAT(message, HasSubstr("line 2"));
    }
    // A parameter entity takes effect inside the doctype, so it would be read even though the root
    // element refers to nothing.
    EXPECT_THAT(
        ParseError("<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + dir.path() + "secret.txt\"> %p;]><r/>"),
        HasSubstr("entit"));
    EXPECT_THAT(LoaderSpy::requests(), ::testing::IsEmpty());
}

TEST(XmlSafety, ParameterEntityReferenceIsRefused) {
    // The doctype real profiles carry, with a reference to a parameter entity it could declare.
    const std::string publicId =
        "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" "
        "\"http://www.example.com/DTDs/PropertyList-1.0.dtd\"";
    LoaderSpy spy;
    for (const std::string& doctype :
         {publicId + " [\n  %apple; ]>", std::string("<!DOCTYPE plist [\n  %apple; ]>")}) {
        SCOPED_TRACE(doctype);
        EXPECT_EQ(ParseError("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doctype +
                             "\n<plist><dict/></plist>"),
                  "The document keeps the parameter-entity reference \"%apple;\" that was not "
                  "expanded; entities are not allowed (line 3, column 10)");
    }
    EXPECT_THAT(LoaderSpy::requests(), ::testing::IsEmpty());
}

TEST(XmlSafety, EntityExpansionFailsInBoundedMemory) {
    std::string bomb = "<!DOCTYPE r [\n<!ENTITY a0 \"aaaaaaaaaa\">\n";
    // Each level repeats the one before ten times. Level 0 has 10 characters, so a9 would expand
    // to 10 * 10^9, or ten thousand million characters.
    for (int i = 1; i < 10; ++i) {
        std::string prev = "&a" + std::to_string(i - 1) + ";";
        std::string ten;
        for (int k = 0; k < 10; ++k)
            ten += prev;
        bomb += "<!ENTITY a" + std::to_string(i) + " \"" + ten + "\">\n";
    }
    bomb += "]>\n<r>&a9;</r>";

    // This one has no nesting, so a limit on depth would not catch it: 100,000 characters times
    // 20,000 references makes two thousand million.
    std::string quadratic = "<!DOCTYPE r [<!ENTITY big \"" + std::string(100000, 'x') + "\">]><r>";
    for (int i = 0; i < 20000; ++i)
        quadratic += "&big;";
    quadratic += "</r>";

    // Taken after both inputs are built, so their own size does not count towards the growth.
    const long before = MaxRssKb();
    for (const std::string* bytes : {&bomb, &quadratic}) {
        std::string message = ParseError(*bytes);
        EXPECT_THAT(message, HasSubstr("entit"));
        EXPECT_THAT(message, MatchesRegex(".*\\(line [0-9]+, column [0-9]+\\)"));
    }
    // Either expansion would need gigabytes.
    EXPECT_LT(MaxRssKb() - before, 200 * 1024);
}

// Only a text of blanks alone is dropped; blanks inside a text stay, before a line end and
// where a DTD declares element content too.
TEST(XmlProfileDocument, TextsStayAsWritten) {
    // The parser turns CR LF into a single line feed before the text is compared, and character
    // references count as text: `&#87;` is W and `&#32;` is a blank. The runs of 5000 blanks
    // matter because libxml2 may deliver a long text in several pieces, so a decision made on the
    // first piece alone would be wrong.
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;  // of the element <s>
    } cases[] = {
        {"two blanks before a CR LF", "<r>\r\n<s>  \r\nW8123</s>\r\n</r>", "  \nW8123"},
        {"one blank before a line end", "<r>\n<s> \n5.5</s>\n</r>", " \n5.5"},
        {"blanks after the text", "<r><s>5.5 \n </s></r>", "5.5 \n "},
        {"element content declared", "<!DOCTYPE r [<!ELEMENT s (x)*>]><r><s>  &#87;8123</s></r>",
         "  W8123"},
        {"blanks before a character reference", "<r><s>\t&#32;x</s></r>", "\t x"},
        {"blanks alone", "<r><s> \r\n\t</s></r>", ""},
        {"long run of blanks alone", "<r><s>" + std::string(5000, ' ') + "</s></r>", ""},
        {"long run before a reference", "<r><s>" + std::string(5000, ' ') + "&amp;</s></r>",
         std::string(5000, ' ') + "&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = XmlDocument::Parse(c.bytes);
        EXPECT_EQ(doc->DocumentElement().ChildByName("s").Text(), c.text);
        // The line breaks around the inner element are dropped in the same parse that keeps the
        // blanks inside it.
        EXPECT_EQ(doc->DocumentElement().ChildCount(), 1);
    }
    // Blanks next to other nodes are nodes of their own, and dropped.
    auto mixed = XmlDocument::Parse("<r>  <!--c-->  <![CDATA[x]]>  <?p?> <s/> </r>");
    EXPECT_THAT(mixed->SaveToString(), HasSubstr("<r><!--c--><![CDATA[x]]><?p?><s/></r>"));
}

// libxml2 reports exhausted memory only to the thread's handler, or on stderr without one.
TEST(XmlInventoryDocument, ExhaustedMemoryIsBadAllocAndNeverReachesStderr) {
    auto doc = XmlDocument::Create();
    XmlNode root = doc->AddRoot("Ledgerwell");
    ::testing::internal::CaptureStderr();
    {
        // Memory is short for the length of this block alone. The calls after it run normally and
        // show that the document can still be used.
        lwtest::XmlAllocationFailure failure(0);
        EXPECT_THROW(root.AddChild("System"), std::bad_alloc);
        // The element does not exist yet, so the lookup has to append it and needs memory for
        // that.
        EXPECT_THROW(root.ChildByName("Software"), std::bad_alloc);
        EXPECT_THROW(XmlDocument::Create(), std::bad_alloc);
        EXPECT_THROW(XmlDocument::Parse("<r><s>x</s></r>"), std::bad_alloc);
    }
    XmlNode system = root.AddChild("System");
    // Each round lets the failure begin one step later, until setting the text and saving both
    // succeed and the loop breaks. Every allocation on the way is thereby made to fail, and the
    // same element is reused after each failed attempt.
    for (long from = 0;; ++from) {
        lwtest::XmlAllocationFailure failure(from);
        try {
            system.SetText(std::string(100, 'x'));
            doc->SaveToString();
            break;
        } catch (const std::bad_alloc&) {
        }
        // Keeps the loop from running forever if the two calls never succeed.
        ASSERT_LT(from, 1000);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The text from the final round must be there, with no leftovers of the failed ones in front
    // of it.
    EXPECT_THAT(doc->SaveToString(), HasSubstr("<Ledgerwell><System>xxxx"));
}

TEST(XmlProfileDocument, LongBlankRunBeforeTextIsKept) {
    // Blanks count as dropped only when they make up the whole text node.
    const std::string blanks(400, ' ');
    // One run is followed by a character of two bytes and the other by a plain letter, as a parser
    // may handle the two differently and split the text between them.
    auto doc = XmlDocument::Parse("<r><s>" + blanks + "\xC3\xA9</s><t>" + blanks + "x</t></r>");
    XmlNode r = doc->DocumentElement();
    EXPECT_EQ(r.ChildByName("s").Text(), blanks + "\xC3\xA9");
    EXPECT_EQ(r.ChildByName("t").Text(), blanks + "x");
}

// Only elements at the filter's depth are judged, each once it is complete; the text that
// follows a dropped element still lands in its parent.
TEST(XmlProfileDocument, FilterDropsRefusedElementsWhileParsing) {
    std::vector<std::string> judged;
    // The root has depth 1, so depth 2 means its direct children. The `a` nested in the first one
    // lies at depth 3 and is never judged, which is why `inner` is missing from the list.
    const XmlDocument::ElementFilter filter{2, [&judged](const XmlNode& e) {
                                                // The predicate can read the child `x` because the
                                                // element is complete by the time it is called.
                                                const std::string x = e.ChildByName("x").Text();
                                                judged.push_back(x);
                                                // An exception from the predicate does not fail the
                                                // parse. The element is kept whole, as the saved
                                                // text below shows.
                                                if (x == "throws")
                                                    throw XmlError("cannot judge");
                                                return x != "drop";
                                            }};
    auto doc = XmlDocument::Parse(
        "<r><a><x>drop</x><a><x>inner</x></a></a>tail<a><x>keep</x></a><a><x>drop</x></a>"
        "<a><x>throws</x></a></r>",
        filter);
    // Each element is judged once, in document order.
    EXPECT_EQ(judged, (std::vector<std::string>{"drop", "keep", "drop", "throws"}));
    // A refused element stays, emptied, where it stood.
    const std::string text = doc->SaveToString();
    // `tail` follows a refused element and must still land in the root, not in the emptied element
    // or nowhere.
    EXPECT_THAT(text, HasSubstr("<r><a/>tail<a><x>keep</x></a><a/><a><x>throws</x></a></r>"));

    // So text on both sides of it stays two texts, however long the dropped text was.
    const XmlDocument::ElementFilter dropB{3, [](const XmlNode& e) { return e.NodeName() != "b"; }};
    // Depth 3 reaches the `b` elements inside `a`. Were they removed entirely, the texts around
    // them would meet and could merge into one, so the empty elements have to stay between them.
    auto apart = XmlDocument::Parse(
        "<r><a>abc<b>" + std::string(3000, 'x') + "</b>def<b>y</b>ghi</a></r>", dropB);
    EXPECT_THAT(apart->SaveToString(), HasSubstr("<r><a>abc<b/>def<b/>ghi</a></r>"));

    // A refused element's faults still fail the parse.
    EXPECT_THROW(XmlDocument::Parse("<r><a><x>drop</x><b></a></r>", filter), XmlError);
}

TEST(XmlDocumentLists, LongListsByPositionAndByName) {
    // Long child lists are read by position while their items' own children are read, and
    // written by name while earlier elements are replaced: answers must match a plain walk.
    std::string xml = "<array>";
    for (int i = 0; i < 100; ++i)
        xml += "<dict><key>k</key><string>" + std::to_string(i) + "</string></dict>";
    auto profile = XmlDocument::Parse(xml + "</array>");
    XmlNode array = profile->DocumentElement();
    ASSERT_EQ(array.ChildCount(), 100);
    for (int i = 0; i < 100; ++i) {
        // The children of each item are read between two steps along the array. Whatever position
        // the wrapper remembers for one parent must not be mixed up with that of another.
        XmlNode item = array.Child(i);
        ASSERT_EQ(item.Child(1).Text(), std::to_string(i));
        ASSERT_EQ(item.ChildCount(), 2);
    }
    EXPECT_EQ(array.Child(40).Child(1).Text(), "40");  // backwards after the end
    EXPECT_THROW(array.Child(100), XmlError);

    auto inventory = XmlDocument::Create();
    XmlNode installed = inventory->AddRoot("Installed");
    // Each name is new, so every lookup has to come back empty-handed and append. The loop ends
    // with 100 elements in the order of their numbers.
    for (int i = 0; i < 100; ++i)
        installed.ChildByName("Program" + std::to_string(i)).ChildByName("Name").SetText("p");
    EXPECT_EQ(installed.ChildCount(), 100);
    installed.AddChild("Program5");  // a later twin: the first stays the one found
    // AddChild made a second element of this name at the end. The lookup must still return the
    // first, at position 5.
    EXPECT_EQ(installed.ChildByName("Program5"), installed.Child(5));
    EXPECT_EQ(installed.ChildCount(), 101);
    EXPECT_EQ(installed.Child(100).NodeName(), "Program5");

    // Replacing a list by a text frees its elements; lookups must not return them.
    installed.SetText("gone");
    // What is left is the text node, which counts as a child.
    EXPECT_EQ(installed.ChildCount(), 1);
    // An element of this name existed before the text replaced the list. The lookup must append a
    // new one behind the text instead of returning the freed node.
    XmlNode fresh = installed.ChildByName("Program7");
    EXPECT_EQ(installed.ChildCount(), 2);
    EXPECT_EQ(installed.Child(1), fresh);
}
