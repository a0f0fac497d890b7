// The package library: zip packages read and written through the file
// layer, with entries, streams and properties. One instantiation over
// BaseAppContext, made in the library.
#pragma once

#include "pkg/PackageFactory.h"

namespace pkg {

using Ctx = BaseAppContext;
using Package = IPackage<Ctx>;
using PackagePtr = std::shared_ptr<IPackage<Ctx>>;
using PkgFile = IPkgFile<Ctx>;
using PkgDirectory = IPkgDirectory<Ctx>;
using PkgEntry = IPkgEntry<Ctx>;
using PkgStream = IPkgStream<Ctx>;
using PkgFileSystem = IPkgFileSystem<Ctx>;
using PkgFSFile = IPkgFSFile<Ctx>;

extern template class BasePkgFSFile<Ctx>;
extern template class BasePkgFileSystem<Ctx>;
extern template class BasePkgHexStrings<Ctx>;
extern template class PkgPropertyMgr<Ctx>;
extern template class BasePackage<Ctx>;
extern template class zip::ZpCentralDir<Ctx>;
extern template class zip::ZpCentralDirEntry<Ctx>;
extern template class zip::ZpLocalFileEntry<Ctx>;
extern template class zip::ZipPkgStreamBuf<Ctx>;
extern template class zip::ZipPkgStream<Ctx>;
extern template class zip::ZipPkgEntry<Ctx>;
extern template class zip::ZipPkgFile<Ctx>;
extern template class zip::ZipPkgDirectory<Ctx>;
extern template class zip::ZipPackage<Ctx>;
extern template class zip::ZipPackageFactory<Ctx>;

} // namespace pkg
