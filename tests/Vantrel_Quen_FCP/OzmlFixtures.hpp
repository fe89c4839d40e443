#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace vantrel::testing {

// A small title template written for these tests: a layer with a text scene node (its style, a
// behaviour with a dropdown, a filter with a switch group) and a shape with a colour and a point,
// a root scene node (factory 13), and a publish section that targets them. The font and point
// searches look into fixed windows after a parameter; the padding comments keep each window to
// the parameter it belongs to.
inline std::string titleTemplate() {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE ozxmlscene>
<ozml version="5.14">
<factory id="1" uuid="aaaa">
	<description>Text</description>
</factory>
<factory id="2" uuid="bbbb">
	<description>Group</description>
</factory>
<scene>
<layer name="Group" id="10020">
	<scenenode name="Title" id="10040" factoryID="1">
		<text>Hello &amp; welcome</text>
		<style id="10050">
			<parameter name="Font" id="83" flags="2">
				<font>Avenir Next</font>
			</parameter>
			<parameter name="Size" id="3" flags="4112" value="96"/>
			<parameter name="Layout" id="2">
				<parameter name="Options" id="373">
					<parameter name="Vertical" id="2" flags="8" value="0"/>
				</parameter>
			</parameter>
		</style>
		<behavior name="Sequence" id="10060">
			<parameter name="Direction" id="201">
				<parameter name="Unit" id="203" value="2">
					<entry name="Word" tag="2"/>
					<entry name=" Line " tag="3"/>
					<entry name="   " tag="4"/>
					<entry name="Bad" tag="x"/>
				</parameter>
			</parameter>
		</behavior>
		<filter name="Drop Shadow" id="10070">
			<parameter name="Shadow" id="4">
				<parameter name="Shadow Group" id="21" flags="32768">
					<parameter name="Shadow Color" id="23"/>
					<parameter name="Opacity" id="26" value="40"/>
					<parameter name="Blur" id="27"/>
					<!-- )" + std::string(650, '.') + R"( -->
					<parameter name="Offset" id="75">
						<parameter name="X" id="1" value="3"/>
						<parameter name="Y" id="2" value="4"/>
					</parameter>
				</parameter>
			</parameter>
		</filter>
	</scenenode>
	<!-- )" + std::string(650, '.') + R"( -->
	<scenenode name="Title Background" id="10030" factoryID="2">
		<parameter name="Fill" id="1" flags="64">
			<parameter name="Color" id="2" flags="64">
				<parameter name="Red" id="1" value="0.25"/>
				<parameter name="Green" id="2" value="0.5"/>
				<parameter name="Blue" id="3" value="0.75"/>
			</parameter>
		</parameter>
		<parameter name="Position" id="5" flags="32">
			<parameter name="X" id="1" value="100"/>
			<parameter name="Y" id="2" value="-50"/>
		</parameter>
	</scenenode>
</layer>
<scenenode name="Project" id="10001" factoryID="13">
	<parameter name="Alignment" id="4" flags="16" value="1"/>
</scenenode>
</scene>
<publishSettings>
	<target object="10030" channel="./1/2" name="Background Color"/>
	<target object="10030" channel="./5" name="Position"/>
	<target object="10050" channel="./83" name="Font"/>
	<target object="10050" channel="./3" name="Size"/>
	<target object="10050" channel="./2/373/2" name="Vertical Alignment"/>
	<target object="10060" channel="./201/203" name="Unit"/>
	<target object="10060" channel="./201/203" name="Words In"/>
	<target object="10070" channel="./4/21" name="Shadow"/>
	<target object="10070" channel="./4/21/23" name="Shadow Color"/>
	<target object="10070" channel="./4/21/26" name="Opacity"/>
	<target object="10070" channel="./4/21/27" name="Blur"/>
	<target object="10070" channel="./4/21/29" name="Angle"/>
	<target object="10070" channel="./4/21/75" name="Distance"/>
	<target object="10001" channel="./4" name="Alignment"/>
	<target channel="./1" object="10030" name="Out Of Order"/>
</publishSettings>
</ozml>
)");
}

// Writes text to a file, creating its folder.
inline void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

inline std::string readText(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

}  // namespace vantrel::testing
