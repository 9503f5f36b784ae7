// epubcheck on each package named on the command line, in one Java machine: loading epubcheck and
// compiling its schemas takes seconds of a run, checking a small package a fraction of one. Compiled
// with the build (libs/epub/CMakeLists.txt), or else run by the java launcher from this source file
// (it needs the JDK's compiler), epubcheck's jar on the class path. For each package it prints
// "=== FILE STATUS SIZE" and then the SIZE bytes epubcheck wrote about it (its standard output and
// error, as the command line tool would), so that no report runs into the next one's. A new checker
// and report per package: nothing one package raised carries over.
import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;

public class EpubcheckEach {
  public static void main(String[] args) {
    PrintStream out = System.out, err = System.err;
    for (String file : args) {
      ByteArrayOutputStream said = new ByteArrayOutputStream();
      PrintStream to = new PrintStream(said, true, StandardCharsets.UTF_8);
      System.setOut(to);
      System.setErr(to);
      int status;
      try {
        status = new com.adobe.epubcheck.tool.EpubChecker().run(new String[] {file});
      } catch (RuntimeException e) {
        e.printStackTrace(to);
        status = -1;
      }
      to.flush();
      System.setOut(out);
      System.setErr(err);
      byte[] bytes = said.toByteArray();
      out.println("=== " + file + " " + status + " " + bytes.length);
      out.write(bytes, 0, bytes.length);
    }
    out.flush();
  }
}
