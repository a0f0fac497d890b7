package qvt.testing;

import java.io.File;

// A table of cases run in one JVM: one line per case, then
// "N passed, N failed"; the exit status is non-zero on any failure.
public class Driver {
    private int passed;
    private int failed;

    public void check(String name, boolean ok, String detail) {
        if (ok) {
            ++passed;
            System.out.println("PASS " + name);
        } else {
            ++failed;
            System.out.println("FAIL " + name + (detail.isEmpty() ? "" : ": " + detail));
        }
    }

    public void check(String name, boolean ok) {
        check(name, ok, "");
    }

    public void checkEqual(String name, Object expected, Object actual) {
        boolean ok = expected == null ? actual == null : expected.equals(actual);
        check(name, ok, "expected " + expected + ", got " + actual);
    }

    // Removes a scratch folder and everything under it.
    public static void removeTree(File folder) {
        File[] children = folder.listFiles();
        if (children != null) {
            for (File c : children) {
                if (c.isDirectory() && !java.nio.file.Files.isSymbolicLink(c.toPath())) removeTree(c);
                else c.delete();
            }
        }
        folder.delete();
    }

    // Prints the closing line and ends the JVM with the table's status.
    public void finish() {
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }
}
