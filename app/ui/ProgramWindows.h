#pragma once
// The eight windows of the program, made in their fixed order, the link engine
// over them, and who calls whom among them: the one place where windows meet.
#include <memory>

#include "app/Startup.h"

struct AppContext;
class ChartPrinter;
class ArchiveDownload;
class LinkEngine;
class TForm1;
class TFpodkl;
class TFnastgr;
class TFGR;
class TFparh;
class TFnarh;
class TFormoprog;
class TFprosm;
class WindowsLinkView;

class ProgramWindows {
public:
    // Makes the main panel, whose creation is the start-up; when that found no
    // device types nothing else is made (the program ends). Otherwise the
    // other seven windows follow in their order and are wired. The graph
    // window prints on `printer`.
    ProgramWindows(AppContext &ctx, ChartPrinter &printer);
    ~ProgramWindows();

    StartupResult startupResult() const;

    AppContext &ctx;
    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TFpodkl> Fpodkl;
    std::unique_ptr<TFnastgr> Fnastgr;
    std::unique_ptr<TFGR> FGR;
    std::unique_ptr<TFparh> Fparh;
    std::unique_ptr<TFnarh> Fnarh;
    std::unique_ptr<TFormoprog> Formoprog;
    std::unique_ptr<TFprosm> Fprosm;
    std::unique_ptr<WindowsLinkView> view;
    std::unique_ptr<LinkEngine> engine;
    // The archive download's state and steps, registered into the engine.
    std::unique_ptr<ArchiveDownload> archive;

private:
    void wire();
};
