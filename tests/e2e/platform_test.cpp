// The platform layer's answers, Linux against the Windows API under Wine: profile reading,
// directory search and the working directory, one table of cases run against both builds.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "sandbox.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct ProbeCase {
  std::string name;
  std::vector<std::string> tree;
  // Arguments of platform_probe, "{wd}" standing for the folder of the tree.
  std::vector<std::string> arguments;
  std::vector<std::string> output;
  bool linux_only = false;
};

// Reads key K of section S from the settings text.
ProbeCase Profile(std::string name, std::string text, std::string expected,
                  std::string section = "S", std::string key = "K") {
  return {.name = std::move(name),
          .tree = {"p.ini=" + std::move(text)},
          .arguments = {"profile", "{wd}\\p.ini", std::move(section), std::move(key)},
          .output = {std::move(expected)}};
}

ProbeCase LinuxOnly(ProbeCase probe) {
  probe.linux_only = true;
  return probe;
}

// Reads key K of section S as an integer (the default is 77).
ProbeCase Integer(std::string name, std::string value, std::string expected) {
  return Profile(std::move(name), "[S]\nK=" + value + "\n", "[" + value + "] " + expected);
}

const std::vector<ProbeCase>& Cases() {
  static const std::vector<ProbeCase> cases = {
      {.name = "MissingFileGivesDefaults",
       .tree = {},
       .arguments = {"profile", "{wd}\\none.ini", "S", "K"},
       .output = {"[DEF] 77"}},
      Profile("MissingSectionGivesDefaults", "[T]\nK=1\n", "[DEF] 77"),
      Profile("MissingKeyGivesDefaults", "[S]\nL=1\n", "[DEF] 77"),
      Profile("NamesWithoutRegardToCase", "[sEcTiOn]\nkEy=5\n", "[5] 5", "SECTION", "Key"),
      Profile("BlanksAroundNamesAndValuesDropped", "  [ S ]  \n\t K \t=   v  w \t\n", "[v  w] 0"),
      Profile("DoubleQuotesRemovedBlanksInsideKept", "[S]\nK= \"  v \" \n", "[  v ] 0"),
      Profile("SingleQuotesRemoved", "[S]\nK='12'\n", "[12] 12"),
      Profile("UnmatchedQuotesKept", "[S]\nK=\"v'\n", "[\"v'] 0"),
      Profile("LoneQuoteKept", "[S]\nK=\"\n", "[\"] 0"),
      Profile("CommentLinesIgnored", "[S]\n;K=1\n; [T]\nL=2\n", "[2] 2", "S", "L"),
      Profile("CommentedKeyGivesDefault", "[S]\n;K=1\n", "[DEF] 77"),
      Profile("TextAfterValueBelongsToIt", "[S]\nK=5 ; five\n", "[5 ; five] 5"),
      Profile("EqualsSignInsideValue", "[S]\nK=a=b\n", "[a=b] 0"),
      Profile("KeyWithoutEqualsSignGivesDefault", "[S]\nK\nK=4\n", "[DEF] 77"),
      Profile("FirstOfTwoKeysWins", "[S]\nK=1\nK=2\n", "[1] 1"),
      Profile("OnlyFirstOfTwoSectionsSearched", "[S]\nL=1\n[s]\nK=2\n", "[DEF] 77"),
      Profile("HeaderWithoutBracketIsNoHeader", "[S]\n[T\nK=1\n", "[1] 1"),
      Profile("KeysBeforeAnyHeader", "K=3\n[S]\n", "[3] 3", ""),
      Profile("EmptyValueIsEmptyTextDefaultInteger", "[S]\nK=\n", "[] 77"),
      Profile("EmptyQuotedValue", "[S]\nK=\"\"\n", "[] 77"),
      Profile("WindowsLineEnds", "[S]\r\nK=7\r\n", "[7] 7"),
      // As Windows editors save it.
      Profile("UnicodeByteOrderMarkBeforeFirstSection", "\xEF\xBB\xBF[S]\nK=7\n", "[7] 7"),
      // Wine hands such a text to the tool in the ANSI code page; Linux file names are UTF-8, so
      // the Linux layer keeps it as it is.
      LinuxOnly(Profile("ByteOrderMarkKeepsUtf8Text", "\xEF\xBB\xBF[S]\nK=caf\xC3\xA9\n",
                        "[caf\xC3\xA9] 0")),
      Profile("TextCutTo255Characters", "[S]\nK=" + std::string(300, 'x') + "\n",
              "[" + std::string(255, 'x') + "] 0"),
      Integer("DecimalNumber", "00012", "12"),
      Integer("LeadingNumberOfLongerText", "12abc", "12"),
      Integer("NoNumberReadsZero", "abc", "0"),
      Integer("DecimalPointEndsTheNumber", "1.5", "1"),
      Integer("HexadecimalNumber", "0x1F", "31"),
      Integer("HexadecimalEndsAtOtherLetter", "0x1g", "1"),
      Integer("UpperCaseHexMarkIsNoMark", "0X10", "0"),
      Integer("OctalAndBinaryMarks", "0o17", "15"),
      Integer("BinaryMark", "0b11", "3"),
      Integer("PlusSign", "+5", "5"),
      Integer("MinusSignWrapsAround", "-1", "4294967295"),
      Integer("MinusHexadecimal", "-0x10", "4294967280"),
      Integer("SignThenBlankReadsZero", "- 5", "0"),
      Integer("TwoSignsReadZero", "--5", "0"),
      Integer("NumberWrapsAt32Bits", "4294967296", "0"),
      Integer("LongNumberWraps", "99999999999999999999", "1661992959"),
      Integer("NumberReadFromItsFirst29Characters", "1234567890123456789012345678901234567890",
              "1849262357"),
      {.name = "SearchReportsAttributes",
       .tree = {"plain/", ".dot/", "hid/ [hidden]", "ro/ [read-only]", "link -> plain", "file.txt"},
       .arguments = {"find", "{wd}\\*"},
       .output = {". 0x10", ".. 0x10", ".dot 0x10", "file.txt 0x20", "hid 0x12", "link 0x410",
                  "plain 0x10", "ro 0x11"}},
      {.name = "SearchMatchesEndingWithoutRegardToCase",
       .tree = {"m/x.nif", "m/Y.NIF", "m/znif", "m/nif", "m/w.nif.bak", "m/sub.nif/"},
       .arguments = {"find", "m\\*nif"},
       .output = {"nif 0x20", "sub.nif 0x10", "x.nif 0x20", "Y.NIF 0x20", "znif 0x20"}},
      {.name = "SearchWithWildcardInsideExtension",
       .tree = {"t/a.dds", "t/b.dxs", "t/c.ds", "t/d.DDS"},
       .arguments = {"find", "t\\*.d?s"},
       .output = {"a.dds 0x20", "b.dxs 0x20", "d.DDS 0x20"}},
      // Entries come as NTFS keeps them: "." and ".." first, then by their upper-case form, so
      // "_" and "[" follow the letters; files and folders mixed.
      {.name = "SearchOrderComparesUpperCaseForms",
       .tree = {"a_b", "a-b", "A.b", "a1", "a10", "a2", "aC/", "b", "[x", "Zz", "!y"},
       .arguments = {"find", "{wd}\\*"},
       .output = {". 0x10", ".. 0x10", "!y 0x20", "a-b 0x20", "A.b 0x20", "a1 0x20", "a10 0x20",
                  "a2 0x20", "aC 0x10", "a_b 0x20", "b 0x20", "Zz 0x20", "[x 0x20"}},
      // Sibling folders holding one texture name: the first folder in this order wins a lookup.
      {.name = "SearchOrderOfSameNamedTexturesFolders",
       .tree = {"t/Old/iron.dds", "t/armor/Iron.dds", "t/Armor.dds", "t/old.dds"},
       .arguments = {"find", "t\\*"},
       .output = {". 0x10", ".. 0x10", "armor 0x10", "Armor.dds 0x20", "Old 0x10", "old.dds 0x20"}},
      // Only a Linux folder can hold names equal but for case; their bytes decide.
      {.name = "SearchOrderOfNamesEqualButForCase",
       .tree = {"m/iron.dds", "m/IRON.dds", "m/Iron.dds"},
       .arguments = {"find", "m\\*.dds"},
       .output = {"IRON.dds 0x20", "Iron.dds 0x20", "iron.dds 0x20"}},
      // Wine's probe prints names in the ANSI code page, so these are checked on Linux alone:
      // letters outside ASCII compare by their upper case too; a byte that starts no UTF-8
      // character stands for itself.
      {.name = "SearchOrderOutsideAscii",
       .tree = {"m/\xc3\xa9",
                "m/\xc3\x89"
                "1",
                "m/z", "m/e", "m/\xce\xa9", "m/\xe9x"},
       .arguments = {"find", "m\\*"},
       .output = {". 0x10", ".. 0x10", "e 0x20", "z 0x20", "\xc3\xa9 0x20",
                  "\xc3\x89"
                  "1 0x20",
                  "\xe9x 0x20", "\xce\xa9 0x20"},
       .linux_only = true},
      {.name = "SearchThroughForwardSlash",
       .tree = {"m/a.nif"},
       .arguments = {"find", "m/\\*.nif"},
       .output = {"a.nif 0x20"}},
      // Windows names cannot hold a backslash; a Linux name that does is left out, since the
      // tool's paths would read it as a folder.
      {.name = "SearchLeavesOutNamesWithBackslash",
       .tree = {"m/a\\b.nif", "m/c.nif"},
       .arguments = {"find", "m\\*nif"},
       .output = {"c.nif 0x20"},
       .linux_only = true},
      {.name = "SearchWithoutMatchFails",
       .tree = {"m/a.dds"},
       .arguments = {"find", "m\\*nif"},
       .output = {"no match"}},
      {.name = "SearchOfMissingFolderFails",
       .tree = {},
       .arguments = {"find", "{wd}\\missing\\*"},
       .output = {"no match"}},
      // A pipe in place of a profile file is never waited on.
      {.name = "ProfileThatIsAPipeGivesDefaults",
       .tree = {"p.ini [fifo]"},
       .arguments = {"profile", "{wd}\\p.ini", "S", "K"},
       .output = {"[DEF] 77"},
       .linux_only = true},
      {.name = "ReadableFileHasNoProblem",
       .tree = {"p.ini=[S]\n"},
       .arguments = {"unreadable", "{wd}\\p.ini"},
       .output = {"-"}},
      {.name = "MissingFileHasNoProblem",
       .tree = {},
       .arguments = {"unreadable", "{wd}\\none.ini"},
       .output = {"-"}},
      {.name = "FolderCannotBeRead",
       .tree = {"p.ini/"},
       .arguments = {"unreadable", "{wd}\\p.ini"},
       .output = {"it is a folder"}},
      {.name = "PipeCannotBeRead",
       .tree = {"p.ini [fifo]"},
       .arguments = {"unreadable", "{wd}\\p.ini"},
       .output = {"not a regular file"},
       .linux_only = true},
      {.name = "WorkingDirectory", .tree = {}, .arguments = {"cwd"}, .output = {"{wd}"}},
  };
  return cases;
}

class PlatformTest : public CaseTest {};

TEST_P(PlatformTest, SameAnswers) {
  const auto [build, index] = GetParam();
  const ProbeCase& probe = Cases()[index];

  Sandbox sandbox;
  sandbox.MakeTree(probe.tree);
  const std::string seen = PathAsSeenBy(build, sandbox.work());
  RunOptions options;
  for (const std::string& argument : probe.arguments) {
    options.arguments.push_back(Substitute(argument, seen));
  }
  RunResult result = RunProgram(build, ProbePath(build), sandbox, sandbox.work(), options);

  std::vector<std::string> lines;
  std::istringstream in(result.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<std::string> expected;
  for (const std::string& line : probe.output) expected.push_back(Substitute(line, seen));
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(result.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlatformTest, ::testing::ValuesIn(Params(Cases())),
                         [](const auto& info) { return CaseName(Cases(), info); });

}  // namespace
}  // namespace e2e
