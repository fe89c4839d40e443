#pragma once

// What the window's drop tests drop: a project with two dialogue clips (their medium need not
// exist) and a library document, which the tool refuses.
#include <string>

namespace vantrel::testing {

inline std::string twoClipProject(const std::string& projectName = "Interview") {
    return R"(<fcpxml version="1.11"><resources>
  <format id="r1" frameDuration="100/2500s" width="1920" height="1080"/>
  <asset id="a1" name="Talk" start="0s" duration="6s" hasAudio="1"><media-rep kind="original-media" src="file:///nowhere/talk.wav"/></asset>
</resources><project name=")" +
           projectName + R"("><sequence format="r1" duration="4s"><spine>
  <asset-clip ref="a1" name="One" offset="0s" start="0s" duration="2s" audioRole="dialogue"/>
  <asset-clip ref="a1" name="Two" offset="2s" start="2s" duration="2s" audioRole="dialogue"/>
</spine></sequence></project></fcpxml>)";
}

inline const std::string kLibraryDocument = R"(<fcpxml version="1.11"><library><event name="Day"/></library></fcpxml>)";

}  // namespace vantrel::testing
