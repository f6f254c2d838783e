// The layer check judges an include by the file the compiler opens: a "..",
// a "." or a doubled slash, a macro, a line continuation, a digraph, an
// #include_next, a header of another extension or a quoted system name does
// not hide a layer above or a header of the system; and it holds the lobby
// client's concerns to the order the client builds them. The lobby reaches
// SDL and OpenGL only through platform/ and the renderer.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/child_process.h"
#include "tests/support/run_program.h"
#include "tests/support/source_path.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace {

// A tree with the project's layer order and its top folders.
std::filesystem::path LayeredTree(const test::TempDir& tree) {
  const std::filesystem::path root = tree.path();
  std::filesystem::create_directories(root / "cmake");
  std::filesystem::copy_file(test::SourcePath("cmake/layers.txt"), root / "cmake/layers.txt");
  for (const char* folder : {"platform", "framework/core/shell", "lobby", "app"})
    std::filesystem::create_directories(root / folder);
  return root;
}

test::ProcessResult RunCheck(const std::filesystem::path& root) {
  return test::RunProcess("/bin/bash", {"bash", test::SourcePath("scripts/check-layers.sh").string(), root.string()},
                          platform::CurrentEnvironment());
}

// A tree with the project's layers, a header in framework/windows and one in
// framework/core, and `files` (path from the root, content).
test::ProcessResult CheckTreeWithFiles(const std::vector<std::pair<std::string, std::string>>& files) {
  const test::TempDir tree;
  const std::filesystem::path root = LayeredTree(tree);
  test::WriteFile(root / "framework/windows/ostrel.h", "#pragma once\n");
  test::WriteFile(root / "framework/core/clock.h", "#pragma once\n");
  for (const auto& [path, text] : files) {
    std::filesystem::create_directories((root / path).parent_path());
    test::WriteFile(root / path, text);
  }
  return RunCheck(root);
}

// That tree with framework/core/planted.cpp holding `include`.
test::ProcessResult CheckTreeWith(const std::string& include) {
  return CheckTreeWithFiles({{"framework/core/planted.cpp", "#include " + include + "\n"}});
}

// A tree with the project's layers and `planted` holding `include`.
test::ProcessResult CheckFileWith(const std::string& include, const std::string& planted) {
  const test::TempDir tree;
  const std::filesystem::path root = LayeredTree(tree);
  std::filesystem::create_directories((root / planted).parent_path());
  test::WriteFile(root / planted, "#include " + include + "\n");
  return RunCheck(root);
}

// The project's lobby client, its room's own file holding `include` too
// (none when empty).
test::ProcessResult CheckClientWith(const std::string& include) {
  const test::TempDir tree;
  const std::filesystem::path root = LayeredTree(tree);
  std::filesystem::copy(test::SourcePath("lobby/client"), root / "lobby/client",
                        std::filesystem::copy_options::recursive);
  if (!include.empty()) {
    std::ofstream room(root / "lobby/client/room/battle_room.cpp", std::ios::app);
    room << "#include " << include << "\n";
  }
  return RunCheck(root);
}

TEST(LayerCheck, AnIncludeIsReadAsThePathTheCompilerOpens) {
  struct Case {
    const char* include;
    bool refused;
  };
  const Case cases[] = {
      // The window manager's header reached from the core, however written.
      {"\"framework/core/../windows/ostrel.h\"", true},
      {"\"framework//windows/ostrel.h\"", true},
      {"<framework/./windows/ostrel.h>", true},
      {"\"./../windows/ostrel.h\"", true},
      // The core's own header, however written.
      {"\"framework/windows/../core/clock.h\"", false},
      {"\"framework/core/./clock.h\"", false},
      {"\"clock.h\"", false},
      // No folder "missing" beside planted.cpp: the compiler then reads the
      // path from the root, where it names a file of the core.
      {"\"missing/../framework/core/clock.h\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.include);
    const test::ProcessResult result = CheckTreeWith(c.include);
    if (c.refused) {
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_NE(result.output.find("framework/core/planted.cpp:1: framework/core includes"), std::string::npos)
          << result.output;
      EXPECT_NE(result.output.find("from framework/windows, a layer above it"), std::string::npos) << result.output;
    } else {
      EXPECT_EQ(result.exitCode, 0) << result.output;
    }
  }
}

// However an include is written, the file the compiler opens is the one
// judged: the layer above, the operating system's header and SDL's each
// reached through a macro, a line continuation, a digraph, an #include_next,
// a header of another extension or a quoted name.
TEST(LayerCheck, AnIncludeIsJudgedByTheFileTheCompilerOpens) {
  const std::string above = "from framework/windows, a layer above it";
  const std::string os = "includes the operating-system header <unistd.h>; only platform/ may";
  const std::string sdl = "lobby/ reaches SDL and OpenGL through platform/ or the renderer";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    // What the check says of it (empty: nothing, it passes).
    std::string said;
  };
  const Case cases[] = {
      {"a macro", {{"framework/core/planted.cpp", "#define UP \"framework/windows/ostrel.h\"\n#include UP\n"}}, above},
      {"an angle macro", {{"lobby/session/planted.cpp", "#define OS <unistd.h>\n#include OS\n"}}, os},
      {"a line continuation", {{"framework/core/planted.cpp", "#inc\\\nlude \"framework/windows/ostrel.h\"\n"}}, above},
      {"a digraph", {{"framework/core/planted.cpp", "%:include \"framework/windows/ostrel.h\"\n"}}, above},
      {"an #include_next", {{"lobby/content/planted.h", "#pragma once\n#include_next <unistd.h>\n"}}, os},
      {"a .hh header",
       {{"framework/core/planted.cpp", "#include \"planted.hh\"\n"},
        {"framework/core/planted.hh", "#include \"../windows/ostrel.h\"\n"}},
       above},
      {"an .inl file nothing includes",
       {{"framework/core/planted.inl", "#include <framework/windows/ostrel.h>\n"}},
       above},
      {"a quoted system header", {{"framework/core/planted.cpp", "#include \"unistd.h\"\n"}}, os},
      {"a quoted SDL header", {{"lobby/client/planted.cpp", "#include \"SDL.h\"\n"}}, sdl},
      {"a quoted GL header", {{"lobby/mappreview/planted.cpp", "#include \"GL/gl.h\"\n"}}, sdl},
      {"a layer above through a header of the core",
       {{"framework/core/planted.cpp", "#include \"clock_up.h\"\n"},
        {"framework/core/clock_up.h", "#pragma once\n#include \"framework/windows/ostrel.h\"\n"}},
       "framework/core/clock_up.h:2: framework/core includes"},
      // Where each is at home.
      {"SDL quoted in the renderer", {{"framework/render/planted.cpp", "#include \"SDL.h\"\n"}}, ""},
      {"the system through a macro in platform",
       {{"platform/planted.cpp", "#define OS <unistd.h>\n#include OS\n"}},
       ""},
      {"the core's own header through a macro",
       {{"framework/windows/planted.cpp", "#define CORE \"framework/core/clock.h\"\n#include CORE\n"}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::ProcessResult result = CheckTreeWithFiles(c.files);
    if (c.said.empty()) {
      EXPECT_EQ(result.exitCode, 0) << result.output;
    } else {
      EXPECT_EQ(result.exitCode, 1) << result.output;
      EXPECT_NE(result.output.find(c.said), std::string::npos) << result.output;
      EXPECT_NE(result.output.find("layer check: 1 violation(s)"), std::string::npos) << result.output;
    }
  }
}

TEST(LayerCheck, TheRoomIncludesOnlyTheConcernsBuiltBeforeIt) {
  const test::ProcessResult unplanted = CheckClientWith("");
  EXPECT_EQ(unplanted.exitCode, 0) << unplanted.output;

  struct Case {
    const char* include;
    // The layer of the included header, or null where it is below the room.
    const char* above;
  };
  const Case cases[] = {
      {"\"lobby/client/choices/room_choices.h\"", "lobby/client/choices"},
      {"\"../choices/room_choices.h\"", "lobby/client/choices"},
      {"\"lobby/client/launch/battle_launch.h\"", "lobby/client/launch"},
      {"\"lobby/client/rejoin/room_rejoin.h\"", "lobby/client/rejoin"},
      {"\"lobby/client/downloads/content_downloads.h\"", "lobby/client/downloads"},
      {"\"lobby/client/battles/battle_listing.h\"", "lobby/client/battles"},
      {"\"lobby/client/chat/chat.h\"", "lobby/client/chat"},
      {"<lobby/client/lobby_client.h>", "lobby/client"},
      {"\"lobby/client/autohost/autohost_talk.h\"", nullptr},
      {"\"lobby/client/content/local_content.h\"", nullptr},
      {"\"lobby/client/services/client_services.h\"", nullptr},
      {"\"room_users.h\"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.include);
    const test::ProcessResult result = CheckClientWith(c.include);
    if (c.above) {
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_NE(result.output.find("lobby/client/room/battle_room.cpp:"), std::string::npos) << result.output;
      EXPECT_NE(result.output.find(std::string("from ") + c.above + ", a layer above it"), std::string::npos)
          << result.output;
      EXPECT_NE(result.output.find("layer check: 1 violation(s)"), std::string::npos) << result.output;
    } else {
      EXPECT_EQ(result.exitCode, 0) << result.output;
    }
  }
}

// SDL's and OpenGL's headers, however named, are refused in the lobby's
// folders and taken in the renderer's; the renderer's GL header is the
// lobby's way in.
TEST(LayerCheck, TheLobbyIncludesNoSdlOrOpenGlHeader) {
  struct Case {
    const char* include;
    const char* planted;
    bool refused;
  };
  const Case cases[] = {
      {"<SDL2/SDL_opengl.h>", "lobby/mappreview/planted.h", true},
      {"<SDL2/SDL.h>", "lobby/client/room/planted.cpp", true},
      {"<SDL.h>", "lobby/session/planted.cpp", true},
      {"<SDL_timer.h>", "lobby/downloads/planted.cpp", true},
      {"<GL/gl.h>", "lobby/mappreview/planted.cpp", true},
      {"<EGL/egl.h>", "lobby/content/planted.cpp", true},
      {"<GLES3/gl3.h>", "lobby/mappreview/planted.cpp", true},
      {"<SDL2/SDL_opengl.h>", "framework/render/planted.h", false},
      {"\"framework/render/gl_loader.h\"", "lobby/mappreview/planted.h", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.include) + " in " + c.planted);
    const test::ProcessResult result = CheckFileWith(c.include, c.planted);
    EXPECT_EQ(result.exitCode, c.refused ? 1 : 0) << result.output;
    EXPECT_EQ(
        result.output.find("lobby/ reaches SDL and OpenGL through platform/ or the renderer") != std::string::npos,
        c.refused)
        << result.output;
  }
}

}  // namespace
