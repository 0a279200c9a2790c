#!/usr/bin/env python3
"""The folder rule of the layering check, run on a copy of the three libraries: the tree as it
stands passes; an include added against the layers fails, naming the file and the arrow."""
import os
import shutil
import sys
import tempfile
import unittest

SOURCE_ROOT = os.path.realpath(sys.argv.pop(1) if len(sys.argv) > 1 else
                               os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE_ROOT, "scripts"))
import layering_folders  # noqa: E402


class FolderLayeringTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="folder-layering-")
        self.addCleanup(shutil.rmtree, self.root)
        for lib in layering_folders.LIBRARIES.values():
            for r in lib["roots"]:
                shutil.copytree(os.path.join(SOURCE_ROOT, r), os.path.join(self.root, r))

    def add_include(self, path, header):
        with open(os.path.join(self.root, path), "a", encoding="utf-8") as f:
            f.write(f'#include "{header}"\n')

    def test_the_tree_as_it_stands_passes(self):
        errors, checked = layering_folders.check(self.root)
        self.assertEqual(errors, [])
        self.assertGreater(checked, 100)

    def test_an_include_against_the_layers_fails(self):
        cases = [
            # name, file, added include, words the report must hold
            ("model reaches up to recording", "source/components/tenareccore/model/context/QVTNContextTimeline.cpp",
             "tenareccore/recording/QVTN.h", "model/context/QVTNContextTimeline.cpp -> recording/QVTN.h"),
            ("a private header reaches up", "source/private/includes/tenareccore/base/QVTNTypes.h",
             "tenareccore/model/timeline/QVTNClipEntry.h", "base/QVTNTypes.h -> model/timeline/QVTNClipEntry.h"),
            ("the model's records reach up to its timeline", "source/private/includes/tenareccore/model/records/QVTNRecordingParams.h",
             "QVTNTrimEntry.h", "model/records/QVTNRecordingParams.h -> model/timeline/QVTNTrimEntry.h"),
            ("the model's utilities reach up to its preferences", "source/components/tenareccore/model/utils/QVTNUtilsVideo.cpp",
             "tenareccore/model/preferences/QVTNPrefSaver.h", "model/utils/QVTNUtilsVideo.cpp -> model/preferences/QVTNPrefSaver.h"),
            ("the cloud's answers reach up to its job services",
             "source/components/tenareccore/cloud/answers/QVTNCloudSTTResultJSONParser.cpp",
             "tenareccore/cloud/jobs/QVTNCloudManagerService.h",
             "cloud/answers/QVTNCloudSTTResultJSONParser.cpp -> cloud/jobs/QVTNCloudManagerService.h"),
            ("renderer reaches up to the shell", "source/components/tenarecuicore/renderer/QVTNRendererSource.cpp",
             "shell/QVTNUICore.h", "renderer/QVTNRendererSource.cpp -> shell/QVTNUICore.h"),
            ("renderer reaches across to dialogs", "source/components/tenarecuicore/renderer/QVTNRendererSource.cpp",
             "dialogs/TNBasicDialog.h", "a folder beside it"),
            ("the foundation's strings reach up to files", "source/platform/qvpublic/strings/QVString.cpp",
             "QVPath.h", "strings/QVString.cpp -> files/QVPath.h"),
            ("the foundation's files reach across to threads", "source/platform/qvpublic/files/QVFile.cpp",
             "QVThread.h", "files/QVFile.cpp -> threads/QVThread.h"),
            ("a role reaches into another role's details", "source/platform/qvpublic/system/QVOSVersion.cpp",
             "detail/QVTimerServiceData.h", "a private detail/ header of another folder"),
        ]
        for name, path, header, words in cases:
            with self.subTest(name):
                full = os.path.join(self.root, path)
                with open(full, encoding="utf-8") as f:
                    before = f.read()
                self.add_include(path, header)
                errors, _ = layering_folders.check(self.root)
                with open(full, "w", encoding="utf-8") as f:
                    f.write(before)
                self.assertEqual(len(errors), 1, errors)
                self.assertIn(path, errors[0])
                self.assertIn(words, errors[0])

    def test_an_include_down_the_layers_passes(self):
        self.add_include("source/components/tenareccore/recording/QVTNEnd.cpp",
                         "tenareccore/compositing/QVTNRenderModel.h")
        self.add_include("source/components/tenarecuicore/shell/QVTNUICore.cpp", "dialogs/TNBasicDialog.h")
        self.add_include("source/components/tenareccore/model/preferences/QVTNPrefSaver.cpp", "QVTNTrimEntry.h")
        self.add_include("source/platform/qvpublic/system/QVOSVersion.cpp", "QVStringDictionary.h")
        self.add_include("source/platform/qvpublic/threads/QVThread.cpp", "QVString.h")
        self.assertEqual(layering_folders.check(self.root)[0], [])

    def test_a_folder_without_a_layer_fails(self):
        os.makedirs(os.path.join(self.root, "source/components/tenareccore/stray"))
        with open(os.path.join(self.root, "source/components/tenareccore/stray/X.cpp"), "w") as f:
            f.write("int x;\n")
        errors, _ = layering_folders.check(self.root)
        self.assertEqual(len(errors), 1, errors)
        self.assertIn("stray/ of TenarecCore has no layer", errors[0])

    def test_a_file_loose_in_a_split_folder_fails(self):
        cases = [
            # a file put directly in a folder that is split into role folders
            ("source/components/tenareccore/model/X.cpp", "model/ of TenarecCore has no layer"),
            ("source/components/tenareccore/cloud/X.cpp", "cloud/ of TenarecCore has no layer"),
            ("source/private/includes/tenareccore/cloud/X.h", "cloud/ of TenarecCore has no layer"),
        ]
        for path, words in cases:
            with self.subTest(path):
                full = os.path.join(self.root, path)
                with open(full, "w") as f:
                    f.write("int x;\n")
                errors, _ = layering_folders.check(self.root)
                os.remove(full)
                self.assertEqual(len(errors), 1, errors)
                self.assertIn(words, errors[0])

if __name__ == "__main__":
    unittest.main()
