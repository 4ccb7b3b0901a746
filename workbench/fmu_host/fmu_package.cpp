/*
 * Unpacks the needed parts of an FMU archive into a temporary folder and reads the FMI version,
 * token, binary path and real variables from its model description. The constructor creates the
 * folder and hands over to read(), which unzips first because everything after it works on the
 * unpacked files. An archive or description that does not fit ends in a loader::LibraryError. The
 * folder lives as long as the object, so the binary must be loaded and used within that time.
 */
#include "fmu_package.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <pugixml.hpp>

#include "controller_library.h"
#include "temporary_name.h"

namespace quorvane::fmu_host {
namespace fs = std::filesystem;
namespace {

// Discarding closes the archive without writing anything back, which suits one opened read-only.
struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// An entry name that stays inside the folder it is unpacked in.
bool stays_inside(const std::string& name) {
  // An absolute name would replace the target folder when joined to it with the path operator.
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  // Compares whole path components: "a..b" passes, while "binaries/../x" is refused even though it
  // would end up inside.
  for (const auto& part : fs::path(name)) {
    if (part == "..") return false;
  }
  return true;
}

// Only what the workbench reads: the model description and the Linux binary.
bool wanted(const std::string& name) {
  return name == "modelDescription.xml" || name.rfind("binaries/linux64/", 0) == 0 ||
         name.rfind("binaries/x86_64-linux/", 0) == 0;
}

void unzip(const std::string& fmu_path, const std::string& dir) {
  int error = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(fmu_path.c_str(), ZIP_RDONLY, &error));
  if (!archive) {
    // libzip gives only a number here; the text belongs to the description, so it is copied before
    // zip_error_fini frees it.
    zip_error_t description;
    zip_error_init_with_code(&description, error);
    const std::string reason = zip_error_strerror(&description);
    zip_error_fini(&description);
    throw loader::LibraryError("cannot read the FMU " + fmu_path + ": " + reason);
  }
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* entry = zip_get_name(archive.get(), index, 0);
    if (entry == nullptr) throw loader::LibraryError("the FMU " + fmu_path + " has an unreadable entry");
    const std::string name = entry;
    // Checked before the filter, so one such name rejects the whole FMU even if that entry would
    // have been skipped.
    if (!stays_inside(name))
      throw loader::LibraryError("the FMU " + fmu_path + " has an entry outside its folder: " + name);
    if (!wanted(name) || name.back() == '/') continue;
    const fs::path target = fs::path(dir) / name;
    fs::create_directories(target.parent_path());
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive.get(), index, 0));
    if (!file) throw loader::LibraryError("cannot open " + name + " in the FMU " + fmu_path);
    std::ofstream out(target, std::ios::binary);
    char buffer[65536];
    zip_int64_t read = 0;
    // zip_fread returns 0 at the end of the entry and a negative number on an error, which the
    // check after the loop tells apart. Closing first flushes the file, so a full disk shows in
    // the stream's state too.
    while ((read = zip_fread(file.get(), buffer, sizeof buffer)) > 0)
      out.write(buffer, static_cast<std::streamsize>(read));
    out.close();
    if (read < 0 || !out) throw loader::LibraryError("cannot unpack " + name + " from the FMU " + fmu_path);
  }
}

// The whole text must be a number of at most 32 bits. "12x" is refused because stoul uses 2 of its
// 3 characters, and "-1" because it wraps to a value above 0xFFFFFFFF.
std::uint32_t value_reference(const pugi::xml_node& variable, const std::string& fmu_path) {
  const std::string text = variable.attribute("valueReference").value();
  std::size_t used = 0;
  unsigned long value = 0;
  try {
    value = std::stoul(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (text.empty() || used != text.size() || value > 0xFFFFFFFFul) {
    throw loader::LibraryError("the FMU " + fmu_path + ": variable " + variable.attribute("name").value() +
                               " has no valid valueReference");
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

FmuPackage::FmuPackage(const std::string& fmu_path) {
  if (!fs::is_regular_file(fmu_path)) throw loader::LibraryError("no FMU file at " + fmu_path);
  dir_ = (fs::temp_directory_path() / ("quorvane_fmu_" + cleanup::random_tag())).string();
  dir_removal_ = cleanup::ScopedRemoval(dir_);
  fs::create_directory(dir_);
  try {
    read(fmu_path);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);  // no destructor runs for an object its constructor left
    throw;
  }
}

void FmuPackage::read(const std::string& fmu_path) {
  unzip(fmu_path, dir_);

  pugi::xml_document document;
  const std::string description_path = dir_ + "/modelDescription.xml";
  const pugi::xml_parse_result parsed = document.load_file(description_path.c_str());
  if (!parsed) {
    throw loader::LibraryError("the FMU " + fmu_path +
                               " has no readable modelDescription.xml: " + parsed.description());
  }
  const pugi::xml_node root = document.child("fmiModelDescription");
  const std::string version = root.attribute("fmiVersion").value();
  // The dot is part of the test: "2.0" gives 2, while "20" or a missing attribute is refused.
  if (version.rfind("2.", 0) == 0) {
    version_ = 2;
  } else if (version.rfind("3.", 0) == 0) {
    version_ = 3;
  } else {
    throw loader::LibraryError("the FMU " + fmu_path + " is FMI \"" + version + "\": FMI 2.0 or 3.0 is needed");
  }
  token_ = root.attribute(version_ == 2 ? "guid" : "instantiationToken").value();
  const pugi::xml_node co_simulation = root.child("CoSimulation");
  if (!co_simulation) throw loader::LibraryError("the FMU " + fmu_path + " has no Co-Simulation interface");
  const std::string identifier = co_simulation.attribute("modelIdentifier").value();
  // The identifier becomes a file name below, so it must not lead to another folder.
  if (identifier.empty() || identifier.find('/') != std::string::npos || identifier.find("..") != std::string::npos) {
    throw loader::LibraryError("the FMU " + fmu_path + " has no usable modelIdentifier");
  }
  // The folder depends on the version: for FMI 2 and the identifier "buck" this is
  // binaries/linux64/buck.so. Both folders must also be let through by wanted().
  binary_ = dir_ + "/binaries/" + (version_ == 2 ? "linux64" : "x86_64-linux") + "/" + identifier + ".so";
  if (!fs::is_regular_file(binary_)) {
    throw loader::LibraryError("the FMU " + fmu_path + " has no Linux x86-64 binary (" +
                               fs::relative(binary_, dir_).string() + ")");
  }
  for (const pugi::xml_node& variable : root.child("ModelVariables").children()) {
    if (variable.type() != pugi::node_element) continue;
    // FMI 2 puts the type in a child element, as in ScalarVariable containing Real; in FMI 3 the
    // variable's own element is the type, as in Float64.
    const std::string type = version_ == 2 ? variable.first_child().name() : variable.name();
    if (type != "Real" && type != "Float64") continue;  // the host contract is real throughout
    variables_[variable.attribute("name").value()] = {value_reference(variable, fmu_path),
                                                      variable.attribute("causality").value()};
  }
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
FmuPackage::~FmuPackage() {
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

}  // namespace quorvane::fmu_host
