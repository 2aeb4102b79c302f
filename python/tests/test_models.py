"""The families, simulation, fitting, diagnostics and forecasts of
mexschur.models against statsmodels' exact ARIMA likelihood (Debian's
python3-statsmodels), against their own definitions, and their refusals."""
import pickle
import warnings

import numpy as np
import pytest

import mexschur

statsmodels = pytest.importorskip("statsmodels.tsa.arima.model")


@pytest.fixture(scope="module")
def arma_series():
    return 3.0 + mexschur.simulate("arma(1,1)", [0.7, 0.4, 1.5], 1000, seed=4)[:, 0]


@pytest.mark.parametrize("order, covname", [((1, 0, 0), "ar1"), ((1, 0, 1), "arma(1,1)")])
def test_against_statsmodels_arima(arma_series, order, covname):
    y = arma_series
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        sm = statsmodels.ARIMA(y, order=order, trend="c").fit(cov_type="approx")
    res = mexschur.StationaryModel(y, covname, exog=np.ones((len(y), 1))).fit()
    assert res.converged and not res.at_boundary
    # statsmodels orders (const, ar, ma, sigma2); ours (ar, ma, s2, beta).
    ours = np.concatenate([res.params[-1:], res.params[:-1]])
    ours_se = np.concatenate([res.bse_hessian[-1:], res.bse_hessian[:-1]])
    # Same maximum (statsmodels' optimizer stops near 1e-5 of it), ours at
    # least as high; standard errors from the observed information against its
    # numerical Hessian.
    np.testing.assert_allclose(ours, sm.params, rtol=2e-4, atol=2e-5)
    assert res.llf >= sm.llf - 1e-7 * abs(sm.llf)
    assert res.llf - sm.llf < 1e-6 * abs(sm.llf)
    np.testing.assert_allclose(ours_se, sm.bse, rtol=2e-3)
    # Forecasts and intervals at the (nearly) same parameters.
    f_sm = sm.get_forecast(6)
    f = res.get_forecast(6, exog=np.ones((6, 1)))
    np.testing.assert_allclose(f.predicted_mean, f_sm.predicted_mean, atol=5e-4)
    np.testing.assert_allclose(f.conf_int(), f_sm.conf_int(), atol=5e-4)
    assert res.aic == pytest.approx(-2 * res.llf + 2 * len(res.params))
    assert res.bic == pytest.approx(-2 * res.llf + np.log(len(y)) * len(res.params))


def test_acf_derivatives_and_names():
    a, d, d2 = mexschur.acf("fgn + nugget", [0.7, 2.0, 0.5], 50, derivatives=2)
    assert d.shape == (50, 3) and d2.shape == (50, 3, 3)
    h = 1e-6
    ap = mexschur.acf("fgn + nugget", [0.7 + h, 2.0, 0.5], 50)
    am = mexschur.acf("fgn + nugget", [0.7 - h, 2.0, 0.5], 50)
    np.testing.assert_allclose((ap - am) / (2 * h), d[:, 0], rtol=1e-6, atol=1e-9)
    assert mexschur.param_names("matern + ar1") == ("nu", "l", "s2", "phi.2", "s2.2")
    with pytest.raises(ValueError, match="unknown covariance"):
        mexschur.acf("gauss", [1.0], 5)
    with pytest.raises(ValueError, match="parameter H is outside"):
        mexschur.acf("fgn", [1.5, 1.0], 5)
    with pytest.raises(ValueError, match="has 1 values"):
        mexschur.acf("fgn", [0.5], 5)


def test_simulation_reproducible_and_reported():
    x, method, L, eig = mexschur.simulate("fgn", [0.8, 1.0], 1000, K=4, seed=11, report=True)
    assert method == "circulant" and L >= 1998 and eig > -1e-13
    y = mexschur.simulate("fgn", [0.8, 1.0], 1000, K=2, seed=11)
    assert np.array_equal(x[:, :2], y)
    # An autocovariance without an embedding: the exact recursion.
    a = mexschur.acf("ar1", [0.99, 1.0], 40)
    z, method, _, eig = mexschur.simulate(None, None, 40, K=3, seed=1, acf_values=a, report=True)
    assert method == "levinson" and eig < 0 and z.shape == (40, 3)


def test_diagnostics_and_serial_correlation():
    y = mexschur.simulate("arfima(1,0)", [0.4, 0.3, 1.0], 800, seed=5)[:, 0]
    res = mexschur.StationaryModel(y, "arfima(1,0)").fit()
    u = res.standardized_innovations()
    assert abs(u.mean()) < 4 / np.sqrt(len(y)) and abs(u.var() - 1) < 0.2
    (Q, p), = res.test_serial_correlation(lags=10)
    assert 0 < p <= 1
    # A white-noise model of the same series sees the serial correlation.
    (Qw, pw), = mexschur.StationaryModel(y, "white").fit().test_serial_correlation(lags=10)
    assert pw < 1e-6 < p


def test_several_series_and_pickle(tmp_path):
    Y = mexschur.simulate("matern", [1.5, 6.0, 2.0], 300, K=3, seed=9)
    model = mexschur.StationaryModel(Y, "matern")
    res = model.fit()
    assert res.converged and res.model.y.shape == (300, 3)
    back = pickle.loads(pickle.dumps(res))
    assert np.array_equal(back.params, res.params) and back.llf == res.llf
    assert str(back.summary()) == str(res.summary())
    np.testing.assert_array_equal(back.get_forecast(3).predicted_mean, res.get_forecast(3).predicted_mean)
    again = pickle.loads(pickle.dumps(model)).fit()
    assert np.array_equal(again.params, res.params)


def test_bad_starts_and_nonconvergence_are_loud():
    y = mexschur.simulate("fgn", [0.7, 1.0], 500, seed=3)[:, 0]
    with pytest.raises(ValueError, match="bad_start"):
        mexschur.StationaryModel(y, "fgn").fit(start=[1.3, 1.0])
    with pytest.warns(RuntimeWarning, match="max_iterations"):
        res = mexschur.StationaryModel(y, "fgn").fit(start=[0.2, 1.0], maxiter=1)
    assert not res.converged and "did not converge" in str(res.summary())
    walk = np.cumsum(mexschur.simulate("white", [1.0], 1000, seed=2)[:, 0])
    with pytest.warns(RuntimeWarning, match="boundary"):
        res = mexschur.StationaryModel(walk, "fgn").fit()
    assert res.at_boundary and res.param_names[res.boundary_param] == "H"
    with pytest.raises(ValueError, match="finite"):
        mexschur.StationaryModel([1.0, np.nan, 2.0], "white")


def test_figure_is_written(tmp_path):
    y = mexschur.simulate("fgn", [0.8, 1.0], 2000, seed=6)[:, 0]
    res = mexschur.StationaryModel(y, "fgn").fit()
    path = res.plot(str(tmp_path / "fit.png"), steps=30, lags=40)
    with open(path, "rb") as f:
        head = f.read(8)
    assert head == b"\x89PNG\r\n\x1a\n" and (tmp_path / "fit.png").stat().st_size > 10000
    np.testing.assert_allclose(res.sample_acf(3)[0], np.mean(y * y), rtol=1e-12)


def test_dask_batch_matches_serial():
    pytest.importorskip("dask.distributed")
    import importlib.util
    import os
    path = os.path.join(os.path.dirname(__file__), "..", "examples", "dask_fit.py")
    found = importlib.util.spec_from_file_location("dask_fit", path)
    example = importlib.util.module_from_spec(found)
    found.loader.exec_module(example)
    same, speedup = example.main(count=8, N=1000, workers=2)
    assert same


def test_simulation_out_of_memory_raises_memory_error_that_says_so():
    # In a process whose address space is capped, a simulation far too large
    # for it raises MemoryError with the function's name, not a bare text.
    import subprocess
    import sys
    import textwrap

    code = textwrap.dedent("""
        import resource
        import mexschur
        with open("/proc/self/statm") as f:
            size = int(f.read().split()[0]) * resource.getpagesize()
        cap = size + (512 << 20)  # room for the 381 MiB result, not for the embedding
        resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
        try:
            mexschur.simulate("fgn", [0.8, 1.0], 50_000_000)
        except MemoryError as e:
            print("MemoryError:", e)
    """)
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    assert "MemoryError: simulate: out of memory" in out.stdout, out.stdout + out.stderr
