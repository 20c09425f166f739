;;; melodine.el --- MELODINE scores with melo lsp  -*- lexical-binding: t; -*-

;; A mode for .ftm scores (';' comments) and `melo lsp' as its server,
;; through Eglot (built into Emacs 29) or lsp-mode.  Load it from your
;; init file: (load "/path/to/editors/emacs/melodine.el")

;;; Code:

(define-derived-mode ftm-mode prog-mode "FTM"
  "Major mode for MELODINE .ftm scores."
  (setq-local comment-start "; ")
  (setq-local comment-start-skip ";+\\s-*")
  (modify-syntax-entry ?\; "<" ftm-mode-syntax-table)
  (modify-syntax-entry ?\n ">" ftm-mode-syntax-table))

(add-to-list 'auto-mode-alist '("\\.[Ff][Tt][Mm]\\'" . ftm-mode))

;; Eglot: M-x eglot in a score, or start it with the mode.
(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs '(ftm-mode "melo" "lsp")))
(add-hook 'ftm-mode-hook (lambda () (when (fboundp 'eglot-ensure) (eglot-ensure))))

;; lsp-mode, for those who use it instead.
(with-eval-after-load 'lsp-mode
  (add-to-list 'lsp-language-id-configuration '(ftm-mode . "ftm"))
  (lsp-register-client
   (make-lsp-client :new-connection (lsp-stdio-connection '("melo" "lsp"))
                    :activation-fn (lsp-activate-on "ftm")
                    :server-id 'melo)))

(provide 'melodine)
;;; melodine.el ends here
